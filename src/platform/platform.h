// The one small interface between linebench and the operating system. posix.cpp and win32.cpp
// implement it side by side, and shared.cpp the parts that differ only in their system calls
// (platform/os.h); nothing outside src/platform/ includes an OS header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Writes count bytes to standard output unchanged (no line-end translation); returns the number of
// bytes the stream accepted. Never reports an error: a failed write simply returns less.
uint32_t WriteStdout(const char* bytes, uint32_t count);
// The same for standard error, where usage and sample errors go.
uint32_t WriteStderr(const char* bytes, uint32_t count);

// Key waiting, in the order WaitKey uses it. BeginKeyWait discards pending input and readies the
// console; it returns false at once unless standard input and standard output are both a console
// (a terminal), so that an unattended or redirected run never waits. On POSIX the wait survives a
// stop and a continue (Ctrl-Z, fg). EndKeyWait undoes what BeginKeyWait changed.
bool BeginKeyWait();
bool KeyWaiting();
int ReadKey();
void EndKeyWait();
void SleepMilliseconds(uint32_t milliseconds);

// Raises the process to the high priority class, or sets it back to normal. Failures (no
// permission) are ignored: the measurement runs at whatever priority the process has.
void SetHighPriority();
void SetNormalPriority();

// A zero-filled read-write allocation of `bytes` bytes that lives until the process ends; null when
// the system has no memory for it.
uint8_t* AllocateZeroed(size_t bytes);

// Whether standard error is a terminal (a console on Windows), where a line may be redrawn in
// place; false for a pipe or a file.
bool StderrIsTerminal();

// The system's monotonic clock in nanoseconds from an arbitrary start: it never steps back and
// does not follow changes of the time of day, so the difference of two readings is elapsed time.
// POSIX: clock_gettime(CLOCK_MONOTONIC); Windows: QueryPerformanceCounter.
int64_t MonotonicNanoseconds();

// The processor the calling thread runs on at this moment; -1 when the system cannot say.
int32_t CurrentProcessor();

// A thread's processor mask as the system keeps it, saved to be given back. Opaque: only the
// implementation reads the words (Linux's cpu_set_t is 1024 bits; Windows uses the first word).
struct ThreadAffinity {
  uint64_t words[16];
};

// Restricts the calling thread to `processor` alone and keeps the mask it had in saved. Returns
// false, with the thread's mask unchanged, when the system refuses or the number is out of the
// range a mask can name; reason then says why (a static text).
bool PinThread(uint32_t processor, ThreadAffinity& saved, const char*& reason);
// Gives the calling thread back a mask that PinThread saved.
void RestoreThreadAffinity(const ThreadAffinity& saved);
// The calling thread's mask as PinThread would save it, without changing it; false when the system
// will not say.
bool ReadThreadAffinity(ThreadAffinity& mask);

// Why a sample could not be loaded.
enum class LoadStatus {
  kOk,
  kNotFound,    // no such file
  kNoAccess,    // it exists but may not be opened for reading
  kNotRegular,  // a directory, a device or anything else that is not a plain file
  kTooLarge,    // larger than the largest size the caller takes
  kNoMemory,    // the caller could not allocate a buffer of the file's size
  kShortRead,   // the read delivered fewer bytes than the file's size
  kLongRead,    // the file held more bytes than its size said (it grew, or reports no size)
  kOtherError,  // any other failure of the file calls
};

struct LoadResult {
  LoadStatus status;
  uint64_t fileSize;   // as the file system reports it, when it could be asked
  uint32_t bytesRead;  // what actually arrived in the buffer
};

// Reads the whole file at path into the buffer that allocate returns for the file's size (at
// least that many bytes; null: kNoMemory), once the size is known to be at most largest, so that
// nothing is allocated for a file past it. Writes only the bytes read.
using AllocateFor = std::function<uint8_t*(uint32_t size)>;
LoadResult LoadFile(const char* path, uint32_t largest, const AllocateFor& allocate);

// Reads up to count bytes of standard input (a pipe, a file or a console) as they are, without
// line-end translation, into buffer: the bytes read, 0 at its end, -1 when the read fails.
int64_t ReadStandardInput(uint8_t* buffer, uint32_t count);

// Where the benchmark looks for its sample when it is given none.
const char* DefaultSamplePath();

// The C runtime whose memchr this program calls, as a row's note names it: "glibc 2.36",
// "msvcrt.dll", or "Wine's msvcrt.dll" when Wine stands in for Windows.
std::string CRuntimeName();

[[noreturn]] void ExitProcess(int code);

// Child processes, for measuring in fresh processes of a build (measure/processes.h).

// How a child ended.
enum class ChildEndKind {
  kExited,      // it returned an exit code (on Windows also when another process terminated it)
  kKilled,      // a signal ended it (POSIX)
  kTimedOut,    // it ran past the limit and was killed
  kNotStarted,  // the system would not start it
};
struct ChildEnd {
  ChildEndKind kind;
  uint32_t code;       // the exit code, the signal's number, or the system's error number
  std::string reason;  // how it ended, for the user: "exited with code 1", "killed by signal 9"
};

// Runs program with arguments (arguments[0] is the name the child sees), never through a shell.
// Its standard input is the null device; its standard output goes to the file at outputPath (the
// null device when empty) and its standard error to the file at errorPath, each created or
// truncated. Waits up to limitMilliseconds; past that the child is killed and the end is
// kTimedOut. The child inherits the caller's processor mask and priority.
ChildEnd RunChild(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& outputPath, const std::string& errorPath,
                  uint32_t limitMilliseconds);

// A live child, for paired rounds of two builds (measure/paired.h): started like RunChild, but
// with a pipe to its standard input and one from its standard output, so that the parent can ask
// it for one thing at a time and read each answer as a line. Its standard error goes to a file.
struct LiveChild {
  uintptr_t child = 0;  // the system's name for it; 0 once ended
  uintptr_t toChild = 0, fromChild = 0;
  std::string pending;  // bytes read past the last whole line
};

// Starts program with arguments as RunChild does, its standard input and output the two pipes of
// child. Returns false with reason when the system would not start it.
bool StartLiveChild(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& errorPath, LiveChild& child, std::string& reason);

// Writes line and a LF to the child's standard input; false when the child no longer reads it
// (it ended). Never raises SIGPIPE in the caller.
bool SendLine(LiveChild& child, const std::string& line);

enum class LineRead {
  kLine,      // line holds the next line, without its LF (or CR LF)
  kClosed,    // the child closed its output (it ended) before a whole line
  kTimedOut,  // no whole line within the time given
  kTooLong,   // more than maxBytes without a line end: not an answer of the protocol
};
// Reads the child's next line, waiting up to limitMilliseconds in all.
LineRead ReadLine(LiveChild& child, uint32_t limitMilliseconds, std::string& line,
                  size_t maxBytes = 1 << 16);

// Closes both pipes (a child that reads its input sees its end), waits up to limitMilliseconds for
// the child to end, kills it past that, and says how it ended.
ChildEnd EndLiveChild(LiveChild& child, uint32_t limitMilliseconds);

// For the child's side: reads standard input up to and without the next LF (and a CR before
// it), blocking; false when the input ends before a line end.
bool ReadStdinLine(std::string& line);

// The path of the running program's own executable (/proc/self/exe, GetModuleFileNameA); empty
// when the system cannot say.
std::string OwnExecutablePath();

// A directory for temporary files, ending in its separator, and this process's number: together
// they name files that no other run of the program uses at the same time.
std::string TemporaryDirectory();
uint32_t ProcessId();

// Removes the file at path; nothing when there is none. On Windows a file that is still in use
// (an executable whose process is just ending) is tried again for up to a second.
void RemoveFile(const std::string& path);

// Copies the program at from into a new file at to (which must not exist), byte for byte, that may
// be run: the copy's bytes are written afresh, so the system holds them in pages of their own. On
// failure reason says why and no file is left at to.
bool CopyExecutable(const std::string& from, const std::string& to, std::string& reason);

// Ends the calling process as a kill from outside would (SIGKILL; on Windows TerminateProcess
// with exit code 0xC000013A). Only for the internal fault hook of the process tests.
[[noreturn]] void KillSelf();

// For the memory-bound tests: `bytes` read-write bytes, rounded up to whole pages, between two
// pages that fault on any access. begin is page aligned, end = begin + the rounded size.
struct GuardedRegion {
  uint8_t* begin;
  uint8_t* end;
};
GuardedRegion MapGuardedRegion(size_t bytes);
void UnmapGuardedRegion(GuardedRegion region);

}  // namespace platform
