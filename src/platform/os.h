// The system calls under the parts of the platform layer that are the same on every system:
// posix.cpp and win32.cpp each implement these, and shared.cpp writes the standard streams and
// runs a child process on them once for both. Only src/platform/ uses this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::os {

enum class Stream { kOutput, kError };

// Writes up to count bytes to the stream unchanged, in one write of the system (retried when a
// signal interrupts it); returns how many it took, 0 when it took none.
uint32_t WriteSome(Stream stream, const char* bytes, uint32_t count);

// Writes all count bytes by calls of writeSome(bytes, count), each of which may take fewer than
// it is given (a pipe, a signal), until done or until one takes none; returns how many were taken.
template <typename WriteSomeOf>
uint32_t WriteAll(WriteSomeOf writeSome, const char* bytes, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    const uint32_t n = writeSome(bytes + done, count - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

// A started child as the system names it: its process id (POSIX) or process handle (Windows).
using Child = uintptr_t;

// The null device: the child's standard input, and its output when nobody keeps it.
const char* NullDevice();

// Starts program with arguments (arguments[0] is the name the child sees), never through a shell,
// its standard input read from inputPath and its standard output and error written to outputPath
// and errorPath, each created or truncated. Returns 0 with child set, or the system's error code.
uint32_t StartChild(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& inputPath, const std::string& outputPath,
                    const std::string& errorPath, Child& child);

// One end of a pipe between the parent and a live child (a file descriptor or a handle).
using Pipe = uintptr_t;

// Starts program as StartChild does, its standard input the read end of a new pipe whose write
// end is toChild, its standard output the write end of one whose read end is fromChild, and its
// standard error written to errorPath. The parent's ends are not inherited by later children.
// Returns 0, or the system's error code with nothing left open.
uint32_t StartChildWithPipes(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& errorPath, Child& child, Pipe& toChild,
                             Pipe& fromChild);

// Writes up to count bytes to the pipe; returns how many it took, 0 when the reader has gone (no
// signal is raised for that).
uint32_t WritePipeSome(Pipe pipe, const char* bytes, uint32_t count);

enum class PipeRead { kData, kClosed, kNothing };
// Reads what the pipe holds, up to count bytes, waiting up to `milliseconds` for something:
// kData with got set, kClosed once the writer has gone and nothing is left, kNothing past the wait.
PipeRead ReadPipe(Pipe pipe, char* bytes, uint32_t count, uint32_t milliseconds, uint32_t& got);

void ClosePipe(Pipe pipe);

// Reads up to count bytes of standard input, blocking; 0 at its end.
uint32_t ReadStdinSome(char* bytes, uint32_t count);

enum class Waited {
  kEnded,    // status holds how it ended (the wait status, or the exit code)
  kRunning,  // it still runs after the time given
  kFailed,   // the system could not wait for it; status holds its error code
};
// Waits up to `milliseconds` for the child to end, touching no signal handler of the caller's.
Waited WaitForChild(Child child, uint32_t milliseconds, uint32_t& status);

// Ends a child that still runs, and waits until it has gone.
void KillChild(Child child);

// Gives back what the system keeps for a started child (Windows' process handle).
void ReleaseChild(Child child);

// How a child that ended with this status ended, for the user.
ChildEnd EndOf(uint32_t status);

// The system's words for an error code.
std::string ErrorText(uint32_t error);

// Interrupts (platform/interrupts.h). Installs the handlers, which only note the signal.
void CatchInterruptSignals();
// The exit code of the interrupt that came (130, 143); 0 while none has.
int CaughtInterrupt();
// A live child that an interrupt must end: every launcher tracks each child it starts from its
// start until it has been waited for (interrupts.cpp keeps the list).
void TrackChild(Child child);
void ForgetChild(Child child);
// Asks a child to end: SIGTERM, which lets a linebench remove its own temporary files; on Windows,
// where a console's Ctrl-C reaches the children themselves, it ends the child at once.
void StopChild(Child child);

// What is at a path, the link itself for a symbolic link.
enum class PathKind { kMissing, kRegular, kDirectory, kOther };
PathKind KindOf(const std::string& path);

// Renames the file at from to to, replacing any file there in one step (rename(2), MoveFileEx
// with MOVEFILE_REPLACE_EXISTING); 0, or the system's error code.
uint32_t MoveFileOver(const std::string& from, const std::string& to);

}  // namespace platform::os
