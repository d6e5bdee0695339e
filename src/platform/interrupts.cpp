// What an interrupt ends, kept for the whole run: the live children, the temporary files and the
// actions to run first, all touched only by the main thread (the handlers of posix.cpp and
// win32.cpp only note the signal), and the end itself, written once over the calls of os.h.
#include "platform/interrupts.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "platform/platform.h"

namespace platform {
namespace {

struct Registry {
  std::vector<os::Child> children;
  std::vector<std::string> files;
  std::vector<std::pair<uint32_t, std::function<void()>>> actions;
  uint32_t nextAction = 1;
};

// Made on first use and never destroyed, so that an end from any depth finds it whole.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

template <typename T>
void Erase(std::vector<T>& items, const T& item) {
  const auto at = std::find(items.begin(), items.end(), item);
  if (at != items.end()) items.erase(at);
}

// How long a child asked to end may take to remove its own temporary files before it is killed.
constexpr uint32_t kChildGraceMilliseconds = 2000;

}  // namespace

void CatchInterrupts() {
  os::CatchInterruptSignals();
}

bool Interrupted() {
  return os::CaughtInterrupt() != 0;
}

void EndIfInterrupted() {
  const int code = os::CaughtInterrupt();
  if (code == 0) return;
  Registry& r = TheRegistry();
  // Newest first: the progress line is cleared before anything else prints.
  for (auto a = r.actions.rbegin(); a != r.actions.rend(); ++a) a->second();
  const char message[] = "linebench: interrupted\r\n";
  WriteStderr(message, sizeof message - 1);
  // Every child is asked first, so that all of them end together, then each is waited for.
  for (const os::Child child : r.children) os::StopChild(child);
  for (const os::Child child : r.children) {
    uint32_t status = 0;
    if (os::WaitForChild(child, kChildGraceMilliseconds, status) == os::Waited::kRunning)
      os::KillChild(child);
    os::ReleaseChild(child);
  }
  r.children.clear();
  // After the children: a copy of a program can only go once its process has.
  for (const std::string& path : r.files) RemoveFile(path);
  r.files.clear();
  ExitProcess(code);
}

TemporaryFile::TemporaryFile(std::string path) : path_(std::move(path)) {
  TheRegistry().files.push_back(path_);
}

TemporaryFile::~TemporaryFile() {
  if (!owned_) return;
  RemoveFile(path_);
  Erase(TheRegistry().files, path_);
}

void TemporaryFile::Release() {
  if (owned_) Erase(TheRegistry().files, path_);
  owned_ = false;
}

InterruptAction::InterruptAction(std::function<void()> action) : id_(TheRegistry().nextAction++) {
  TheRegistry().actions.emplace_back(id_, std::move(action));
}

InterruptAction::~InterruptAction() {
  auto& actions = TheRegistry().actions;
  actions.erase(std::remove_if(actions.begin(), actions.end(),
                               [this](const auto& a) { return a.first == id_; }),
                actions.end());
}

namespace os {

void TrackChild(Child child) {
  TheRegistry().children.push_back(child);
}

void ForgetChild(Child child) {
  Erase(TheRegistry().children, child);
}

}  // namespace os
}  // namespace platform
