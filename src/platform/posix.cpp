// The platform layer on Linux: write(2) for output, a raw terminal for the key wait, nice values
// for priority, sched_setaffinity for pinning, open/fstat/read for the sample, mmap for memory and
// posix_spawn with a polled waitpid for child processes, SIGINT and SIGTERM noted by a handler
// that sets a flag, and rename(2) for an output put in place (the calls of platform/os.h).
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#ifdef __GLIBC__  // defined by the headers above on a glibc system
#include <gnu/libc-version.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os.h"
#include "platform/platform.h"

extern char** environ;  // the child gets the parent's environment

namespace platform {
namespace {

// One write(2) to fd, retried when a signal interrupts it: the bytes it took, 0 when it took none
// (errno then says why).
uint32_t WriteOnce(int fd, const char* bytes, uint32_t count) {
  for (;;) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<uint32_t>(n) : 0;
  }
}

// The key wait's state. savedMode is the terminal's mode to give back: the one before the wait,
// or the one the shell left when the run was continued after a stop. waitMode is the wait's own.
struct termios savedMode;
struct termios waitMode;
volatile sig_atomic_t modeSaved = 0;

// The signals the wait handles, with what they did before it, restored by EndKeyWait: the first
// three end the run, after the mode is restored; a stop and a continue leave and re-enter the wait.
constexpr int kWaitSignalCount = 5;
constexpr int kWaitSignals[kWaitSignalCount] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
struct sigaction savedActions[kWaitSignalCount];

// Makes handler the action for signo, with no other signal held off while it runs.
void Install(int signo, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, nullptr);
}

// Puts the wait's mode on the terminal. TCSAFLUSH discards the keys typed so far before it changes
// the mode, in one call, so a key typed once the new mode shows is never thrown away; a flush after
// the change could still discard it.
void EnterWaitMode() {
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &waitMode);
}

// Every handler below calls only async-signal-safe functions, and keeps errno for the code it
// interrupted.
void RestoreOnSignal(int signo) {
  if (modeSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  signal(signo, SIG_DFL);
  raise(signo);  // die of the same signal, so the parent sees the usual status
}

// Ctrl-Z: the terminal gets its mode back before the run stops, and the stop is the real one, by
// the default action, so the shell sees the job stopped. Continuing is ResumeOnSignal's work.
void StopOnSignal(int) {
  const int error = errno;
  if (modeSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // blocked while its handler runs
  raise(SIGTSTP);                            // the run stops here until it is continued
  Install(SIGTSTP, StopOnSignal);            // the handler's mask comes back as it returns
  errno = error;
}

// Continued (fg, or SIGCONT after any stop): the shell has put its own mode on the terminal, which
// is the one to give back at the end, so it is saved again before the wait's mode goes back on.
// Keys typed while the run was stopped are discarded, as before the prompt. A SIGCONT that finds
// the wait's mode still in place changes nothing that is to be restored.
void ResumeOnSignal(int) {
  const int error = errno;
  struct termios current;
  if (modeSaved && tcgetattr(STDIN_FILENO, &current) == 0) {
    const bool waitModeOn = current.c_lflag == waitMode.c_lflag &&
                            current.c_cc[VMIN] == waitMode.c_cc[VMIN] &&
                            current.c_cc[VTIME] == waitMode.c_cc[VTIME];
    if (!waitModeOn) savedMode = current;
    EnterWaitMode();
  }
  errno = error;
}

// Whether action ignores its signal (SIG_IGN as a plain handler).
bool Ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

bool BeginKeyWait() {
  // The wait is there so a reader sees the report before the terminal closes; with the report
  // going to a file or a pipe nobody sees the prompt, and a wait would look like a hang.
  if (!isatty(STDOUT_FILENO)) return false;
  if (tcgetattr(STDIN_FILENO, &savedMode) != 0) return false;  // input is not a terminal
  waitMode = savedMode;
  waitMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  waitMode.c_cc[VMIN] = 1;
  waitMode.c_cc[VTIME] = 0;
  for (int i = 0; i < kWaitSignalCount; ++i) {
    sigaction(kWaitSignals[i], nullptr, &savedActions[i]);
    // A signal the run was started with ignored (nohup, a background job) stays ignored: the wait
    // must not make it fatal, nor a stop out of it.
    if (Ignored(savedActions[i]) && kWaitSignals[i] != SIGCONT) continue;
    Install(kWaitSignals[i], kWaitSignals[i] == SIGTSTP   ? StopOnSignal
                             : kWaitSignals[i] == SIGCONT ? ResumeOnSignal
                                                          : RestoreOnSignal);
  }
  modeSaved = 1;
  EnterWaitMode();  // keys typed before the prompt do not count
  return true;
}

bool KeyWaiting() {
  struct pollfd in = {STDIN_FILENO, POLLIN, 0};
  return poll(&in, 1, 0) > 0;
}

int ReadKey() {
  unsigned char key = 0;
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, &key, 1);
    if (n == 1) return key;
    if (n < 0 && errno == EINTR) continue;
    return -1;  // end of input or a hang-up: there is no key to return
  }
}

void EndKeyWait() {
  if (!modeSaved) return;
  // With the wait's signals held off, so that no stop or continue puts a mode back in between.
  sigset_t held, before;
  sigemptyset(&held);
  for (int signo : kWaitSignals) sigaddset(&held, signo);
  sigprocmask(SIG_BLOCK, &held, &before);
  tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  modeSaved = 0;
  for (int i = 0; i < kWaitSignalCount; ++i) sigaction(kWaitSignals[i], &savedActions[i], nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void SleepMilliseconds(uint32_t milliseconds) {
  struct timespec wait = {static_cast<time_t>(milliseconds / 1000),
                          static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void SetHighPriority() {
  setpriority(PRIO_PROCESS, 0, -10);
}

void SetNormalPriority() {
  setpriority(PRIO_PROCESS, 0, 0);
}

uint8_t* AllocateZeroed(size_t bytes) {
  // Anonymous pages arrive zero-filled; the allocation is never unmapped.
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : static_cast<uint8_t*>(memory);
}

bool StderrIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

int32_t CurrentProcessor() {
  return sched_getcpu();  // -1 on failure, as the contract says
}

static_assert(sizeof(cpu_set_t) <= sizeof(ThreadAffinity::words), "a saved mask must fit");

bool PinThread(uint32_t processor, ThreadAffinity& saved, const char*& reason) {
  cpu_set_t old;
  // Thread 0 is the calling thread: the mask is per thread, so the key wait or any other thread is
  // left alone.
  if (sched_getaffinity(0, sizeof old, &old) != 0) {
    reason = "the system would not say which processors the thread may use";
    return false;
  }
  if (processor >= CPU_SETSIZE) {
    reason = "the processor's number is beyond what a mask can name";
    return false;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) {
    reason = errno == EPERM ? "sched_setaffinity: not permitted" : "sched_setaffinity refused";
    return false;
  }
  std::memset(saved.words, 0, sizeof saved.words);
  std::memcpy(saved.words, &old, sizeof old);
  return true;
}

void RestoreThreadAffinity(const ThreadAffinity& saved) {
  cpu_set_t old;
  std::memcpy(&old, saved.words, sizeof old);
  sched_setaffinity(0, sizeof old, &old);
}

bool ReadThreadAffinity(ThreadAffinity& mask) {
  cpu_set_t now;
  if (sched_getaffinity(0, sizeof now, &now) != 0) return false;
  std::memset(mask.words, 0, sizeof mask.words);
  std::memcpy(mask.words, &now, sizeof now);
  return true;
}

LoadResult LoadFile(const char* path, uint32_t largest, const AllocateFor& allocate) {
  LoadResult result = {LoadStatus::kOk, 0, 0};
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.status = errno == ENOENT || errno == ENOTDIR ? LoadStatus::kNotFound
                    : errno == EACCES || errno == EPERM ? LoadStatus::kNoAccess
                                                        : LoadStatus::kOtherError;
    return result;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    result.status = LoadStatus::kOtherError;
  } else if (!S_ISREG(info.st_mode)) {
    result.status = LoadStatus::kNotRegular;
  } else {
    result.fileSize = static_cast<uint64_t>(info.st_size);
    uint8_t* buffer = nullptr;
    if (result.fileSize > largest) {
      result.status = LoadStatus::kTooLarge;
    } else if ((buffer = allocate(static_cast<uint32_t>(result.fileSize))) == nullptr) {
      result.status = LoadStatus::kNoMemory;
    } else {
      const uint32_t wanted = static_cast<uint32_t>(result.fileSize);
      while (result.bytesRead < wanted) {
        const ssize_t n = read(fd, buffer + result.bytesRead, wanted - result.bytesRead);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.bytesRead += static_cast<uint32_t>(n);
      }
      if (result.bytesRead != wanted) {
        result.status = LoadStatus::kShortRead;
      } else {
        // One byte more must find the end: a file that grew since fstat, or one (as in /proc)
        // whose reported size is not what it holds, would otherwise be timed on a part of it.
        uint8_t beyond;
        ssize_t n;
        while ((n = read(fd, &beyond, 1)) < 0 && errno == EINTR) {
        }
        if (n > 0) result.status = LoadStatus::kLongRead;
      }
    }
  }
  close(fd);
  return result;
}

int64_t ReadStandardInput(uint8_t* buffer, uint32_t count) {
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, count);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

int64_t MonotonicNanoseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

const char* DefaultSamplePath() {
  return "/kovrel/include/winextra.inc";
}

std::string CRuntimeName() {
#ifdef __GLIBC__
  return std::string("glibc ") + gnu_get_libc_version();  // the library loaded, not the headers
#else
  return "the C library";
#endif
}

void ExitProcess(int code) {
  std::exit(code);
}

std::string OwnExecutablePath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return "";
  return std::string(path, static_cast<size_t>(n));
}

std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  std::string out = dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
  if (out.back() != '/') out += '/';
  return out;
}

uint32_t ProcessId() {
  return static_cast<uint32_t>(getpid());
}

void RemoveFile(const std::string& path) {
  unlink(path.c_str());
}

bool CopyExecutable(const std::string& from, const std::string& to, std::string& reason) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    reason = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  // O_EXCL: never over a file of someone else's; 0700: the copy is this user's to run.
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (out < 0) {
    reason = "cannot create " + to + ": " + std::strerror(errno);
    close(in);
    return false;
  }
  int error = 0;
  char block[65536];
  for (;;) {
    const ssize_t n = read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    const auto writeSome = [out](const char* b, uint32_t c) { return WriteOnce(out, b, c); };
    if (os::WriteAll(writeSome, block, static_cast<uint32_t>(n)) != static_cast<uint32_t>(n)) {
      error = errno != 0 ? errno : EIO;
      break;
    }
  }
  close(in);
  // Closed before anyone runs it: a file still open for writing cannot be executed (ETXTBSY).
  if (close(out) != 0 && error == 0) error = errno;
  if (error != 0) {
    reason = "cannot copy to " + to + ": " + std::strerror(error);
    unlink(to.c_str());
    return false;
  }
  return true;
}

void KillSelf() {
  raise(SIGKILL);
  std::abort();  // not reached: SIGKILL cannot be caught
}

GuardedRegion MapGuardedRegion(size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t inner = (bytes + page - 1) / page * page;
  void* whole = mmap(nullptr, inner + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (whole == MAP_FAILED) std::abort();
  uint8_t* begin = static_cast<uint8_t*>(whole) + page;
  if (mprotect(begin, inner, PROT_READ | PROT_WRITE) != 0) std::abort();
  return {begin, begin + inner};
}

void UnmapGuardedRegion(GuardedRegion region) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  munmap(region.begin - page, static_cast<size_t>(region.end - region.begin) + 2 * page);
}

namespace os {

uint32_t WriteSome(Stream stream, const char* bytes, uint32_t count) {
  return WriteOnce(stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO, bytes, count);
}

const char* NullDevice() {
  return "/dev/null";
}

uint32_t StartChild(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& inputPath, const std::string& outputPath,
                    const std::string& errorPath, Child& child) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int written = O_WRONLY | O_CREAT | O_TRUNC;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), written, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), written, 0644);
  pid_t pid = 0;
  // posix_spawn, not posix_spawnp: the program is a path, never looked up or handed to a shell.
  // glibc reports a failed exec (a missing file, one that may not be run) as its result.
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  child = static_cast<Child>(pid);
  return static_cast<uint32_t>(error);
}

uint32_t StartChildWithPipes(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& errorPath, Child& child, Pipe& toChild,
                             Pipe& fromChild) {
  // Close-on-exec on every end: the child gets its two through dup2 (which clears the flag), and
  // no later child inherits the parent's ends, so a child's end of input is seen when the parent
  // closes its end.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return static_cast<uint32_t>(errno);
  if (pipe2(out, O_CLOEXEC) != 0) {
    const int error = errno;
    close(in[0]);
    close(in[1]);
    return static_cast<uint32_t>(error);
  }
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (error != 0) {
    close(in[1]);
    close(out[0]);
    return static_cast<uint32_t>(error);
  }
  child = static_cast<Child>(pid);
  toChild = static_cast<Pipe>(in[1]);
  fromChild = static_cast<Pipe>(out[0]);
  return 0;
}

uint32_t WritePipeSome(Pipe pipe, const char* bytes, uint32_t count) {
  // SIGPIPE held back for this thread while it writes, and taken off again if the write raised
  // it: a child that has ended makes the write fail with EPIPE instead of ending this process.
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  const uint32_t n = WriteOnce(static_cast<int>(pipe), bytes, count);
  if (n == 0) {
    const struct timespec now = {0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return n;
}

PipeRead ReadPipe(Pipe pipe, char* bytes, uint32_t count, uint32_t milliseconds, uint32_t& got) {
  struct pollfd wait = {static_cast<int>(pipe), POLLIN, 0};
  const int ready = poll(&wait, 1, static_cast<int>(milliseconds));
  if (ready < 0 && errno == EINTR) return PipeRead::kNothing;
  if (ready <= 0) return ready == 0 ? PipeRead::kNothing : PipeRead::kClosed;
  for (;;) {
    const ssize_t n = read(static_cast<int>(pipe), bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return PipeRead::kClosed;
    got = static_cast<uint32_t>(n);
    return PipeRead::kData;
  }
}

void ClosePipe(Pipe pipe) {
  close(static_cast<int>(pipe));
}

uint32_t ReadStdinSome(char* bytes, uint32_t count) {
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<uint32_t>(n) : 0;
  }
}

// Polled rather than woken by SIGCHLD, so that no signal handler of the caller's is touched.
Waited WaitForChild(Child child, uint32_t milliseconds, uint32_t& status) {
  constexpr uint32_t kPollMilliseconds = 10;
  const pid_t pid = static_cast<pid_t>(child);
  for (uint32_t waited = 0;; waited += kPollMilliseconds) {
    int wait = 0;
    const pid_t done = waitpid(pid, &wait, WNOHANG);
    if (done == pid) {
      status = static_cast<uint32_t>(wait);
      return Waited::kEnded;
    }
    if (done < 0 && errno != EINTR) {
      status = static_cast<uint32_t>(errno);
      return Waited::kFailed;
    }
    if (waited >= milliseconds) return Waited::kRunning;
    SleepMilliseconds(kPollMilliseconds);
  }
}

void KillChild(Child child) {
  const pid_t pid = static_cast<pid_t>(child);
  kill(pid, SIGKILL);
  int wait = 0;
  while (waitpid(pid, &wait, 0) < 0 && errno == EINTR) {
  }
}

void ReleaseChild(Child) {
  // Nothing: a reaped child leaves nothing behind.
}

ChildEnd EndOf(uint32_t status) {
  const int wait = static_cast<int>(status);
  if (WIFSIGNALED(wait)) {
    const int signo = WTERMSIG(wait);
    return {ChildEndKind::kKilled, static_cast<uint32_t>(signo),
            "killed by signal " + std::to_string(signo) + " (" + strsignal(signo) + ")"};
  }
  const uint32_t code = static_cast<uint32_t>(WEXITSTATUS(wait));
  return {ChildEndKind::kExited, code, "exited with code " + std::to_string(code)};
}

std::string ErrorText(uint32_t error) {
  return std::strerror(static_cast<int>(error));
}

namespace {

// The exit code of the interrupt that came, 0 while none has: the one thing the handler touches.
volatile sig_atomic_t caughtInterrupt = 0;

void NoteInterrupt(int signo) {
  if (caughtInterrupt == 0) caughtInterrupt = 128 + signo;
}

}  // namespace

void CatchInterruptSignals() {
  for (const int signo : {SIGINT, SIGTERM}) {
    struct sigaction before;
    if (sigaction(signo, nullptr, &before) != 0 || Ignored(before)) continue;
    struct sigaction action = {};
    action.sa_handler = NoteInterrupt;
    action.sa_flags = SA_RESTART;  // the calls it interrupts go on; the run ends where it asks
    sigemptyset(&action.sa_mask);
    sigaction(signo, &action, nullptr);
  }
}

int CaughtInterrupt() {
  return caughtInterrupt;
}

void StopChild(Child child) {
  kill(static_cast<pid_t>(child), SIGTERM);
}

PathKind KindOf(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return PathKind::kMissing;
  return S_ISREG(info.st_mode)   ? PathKind::kRegular
         : S_ISDIR(info.st_mode) ? PathKind::kDirectory
                                 : PathKind::kOther;
}

uint32_t MoveFileOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : static_cast<uint32_t>(errno);
}

}  // namespace os
}  // namespace platform
