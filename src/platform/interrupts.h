// Ending a run cleanly on an interrupt: SIGINT and SIGTERM (Ctrl-C, Ctrl-Break and closing the
// console on Windows). The handler only notes which one came; the run ends at the next point that
// asks (a measurement about to start, a child being waited for, an output about to be put in
// place), where every live child is ended, every temporary file removed and every action
// registered here run (the progress line clears itself) before the process exits with the
// interrupt's code. Any unit that starts a child or makes a temporary file registers it here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The exit codes of an interrupted run: 128 plus the signal's number, as shells report it.
constexpr int kInterruptedExitCode = 130;  // SIGINT, Ctrl-C
constexpr int kTerminatedExitCode = 143;   // SIGTERM, Ctrl-Break, the console closed

// Installs the handlers. A signal the process was started with ignored (a background job,
// nohup) stays ignored.
void CatchInterrupts();

// Whether an interrupt has come.
bool Interrupted();

// When an interrupt has come: ends the run as the header says, and does not return.
void EndIfInterrupted();

// A temporary file the run owns: registered when made, removed (if it exists) and forgotten when
// the object goes, or by an interrupt.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& Path() const { return path_; }
  // Forgets the file without removing it: it has been renamed into place.
  void Release();

 private:
  std::string path_;
  bool owned_ = true;
};

// An action to run when an interrupt ends the run, before the children are ended: registered for
// the life of the object.
class InterruptAction {
 public:
  explicit InterruptAction(std::function<void()> action);
  ~InterruptAction();
  InterruptAction(const InterruptAction&) = delete;
  InterruptAction& operator=(const InterruptAction&) = delete;

 private:
  uint32_t id_;
};

}  // namespace platform
