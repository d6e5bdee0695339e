// The platform layer on Windows: WriteFile for output, msvcrt's _kbhit/_getch for the key wait,
// priority classes, SetThreadAffinityMask for pinning, CreateFileA/GetFileSize/ReadFile and a
// system byte string for the sample, VirtualAlloc for guarded memory, and CreateProcessA with
// inherited handles and a timed wait for child processes, a console control handler that notes
// Ctrl-C, Ctrl-Break and a closed console, and MoveFileExA for an output put in place (the calls
// of platform/os.h).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which they need.
#include <conio.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/interrupts.h"
#include "platform/os.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Whether the file system says path is a directory: opening one as a file fails with "access
// denied", which would otherwise read as a permission problem.
bool IsDirectory(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Under Wine, a console that a Unix terminal feeds takes in the keys typed there only when it is
// asked for input records, and then a moment later; being asked how many records there are (all
// that _kbhit asks first) or to flush them does not bring them in. Peeking at one record, which
// leaves it in place, does; on Windows the keys are in already and a peek changes nothing.
void AskForTypedKeys(HANDLE input) {
  INPUT_RECORD record;
  DWORD peeked;
  PeekConsoleInputA(input, &record, 1, &peeked);
}

// The file's size, all 64 bits of it, so that a file of 4 GiB and a few bytes is too large, not a
// few bytes. False when GetFileSize fails: its low word then reads 4 GiB less one byte, which a
// real size can end in too, so only the error code tells the two apart.
bool QueryFileSize(HANDLE file, uint64_t& size) {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  size = (static_cast<uint64_t>(high) << 32) | low;
  return true;
}

size_t PageSize() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwPageSize;
}

// One argument as the C runtime's command-line parser reads it back (the rules of
// CommandLineToArgvW): quoted when it is empty or holds a blank, a tab or a quote; a quote escaped
// with a backslash, and the backslashes just before a quote or the closing quote doubled.
std::string QuotedArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string out = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only before a quote.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');  // before the closing quote
  return out + "\"";
}

// A handle the child inherits: the file at path opened for writing (created or truncated), or
// for reading when path is the null device and read is true.
HANDLE InheritedFile(const std::string& path, bool read) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), read ? GENERIC_READ : GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     read ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

LoadStatus OpenFailure(const char* path, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:  // also a file used as a directory on the way, like ENOTDIR
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return LoadStatus::kNotFound;
    case ERROR_ACCESS_DENIED:
      return IsDirectory(path) ? LoadStatus::kNotRegular : LoadStatus::kNoAccess;
    default:
      return LoadStatus::kOtherError;
  }
}

}  // namespace

bool BeginKeyWait() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  // The wait is there so a reader sees the report before the console window closes; with the
  // report going to a file or a pipe nobody sees the prompt, and a wait would look like a hang.
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return false;
  if (!GetConsoleMode(input, &mode)) return false;  // not a console: a pipe, a file, nothing
  // Keys typed before the prompt do not count: bring in any that Wine's console has not read from
  // its terminal yet, give it the moment it takes, then discard them all.
  AskForTypedKeys(input);
  Sleep(20);
  AskForTypedKeys(input);
  FlushConsoleInputBuffer(input);
  return true;
}

bool KeyWaiting() {
  AskForTypedKeys(GetStdHandle(STD_INPUT_HANDLE));  // under Wine a key shows a call or two later
  return _kbhit() != 0;
}

int ReadKey() {
  return _getch();  // without echo
}

void EndKeyWait() {
  // Nothing to undo: _getch leaves the console's mode as it found it.
}

void SleepMilliseconds(uint32_t milliseconds) {
  Sleep(milliseconds);
}

void SetHighPriority() {
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);  // 0x80
}

void SetNormalPriority() {
  SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);  // 0x20
}

uint8_t* AllocateZeroed(size_t bytes) {
  // A byte string with no source text: the system allocates it uninitialised, so it is cleared
  // here. It is never freed.
  const BSTR string = SysAllocStringByteLen(nullptr, static_cast<UINT>(bytes));
  if (string == nullptr) return nullptr;
  uint8_t* memory = reinterpret_cast<uint8_t*>(string);
  std::memset(memory, 0, bytes);
  return memory;
}

bool StderrIsTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;  // fails for a pipe or a file
}

int32_t CurrentProcessor() {
  // The number within the thread's processor group, which is all a 32-bit mask can name.
  return static_cast<int32_t>(GetCurrentProcessorNumber());
}

bool PinThread(uint32_t processor, ThreadAffinity& saved, const char*& reason) {
  if (processor >= 8 * sizeof(DWORD_PTR)) {
    reason = "the processor's number is beyond what a mask can name";
    return false;
  }
  // SetThreadAffinityMask returns the mask it replaced, or 0 when it refuses.
  const DWORD_PTR old =
      SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(1) << processor);
  if (old == 0) {
    reason = "SetThreadAffinityMask refused";
    return false;
  }
  std::memset(saved.words, 0, sizeof saved.words);
  saved.words[0] = old;
  return true;
}

void RestoreThreadAffinity(const ThreadAffinity& saved) {
  SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(saved.words[0]));
}

bool ReadThreadAffinity(ThreadAffinity& mask) {
  // Windows has no call that only reads a thread's mask: set the process's (which every thread
  // mask lies within) and put back the one it returns.
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return false;
  const DWORD_PTR now = SetThreadAffinityMask(GetCurrentThread(), process);
  if (now == 0) return false;
  SetThreadAffinityMask(GetCurrentThread(), now);
  std::memset(mask.words, 0, sizeof mask.words);
  mask.words[0] = now;
  return true;
}

LoadResult LoadFile(const char* path, uint32_t largest, const AllocateFor& allocate) {
  LoadResult result = {LoadStatus::kOk, 0, 0};
  // Read access only, shared with other readers: a read-only file opens, and nobody is locked out.
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    result.status = OpenFailure(path, GetLastError());
    return result;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    result.status = LoadStatus::kNotRegular;  // a device such as NUL or CON, or a pipe
  } else if (!QueryFileSize(file, result.fileSize)) {
    result.status = LoadStatus::kOtherError;
  } else {
    uint8_t* buffer = nullptr;
    if (result.fileSize > largest) {
      result.status = LoadStatus::kTooLarge;
    } else if ((buffer = allocate(static_cast<uint32_t>(result.fileSize))) == nullptr) {
      result.status = LoadStatus::kNoMemory;
    } else {
      const uint32_t wanted = static_cast<uint32_t>(result.fileSize);
      while (result.bytesRead < wanted) {
        DWORD n = 0;
        if (!ReadFile(file, buffer + result.bytesRead, wanted - result.bytesRead, &n, nullptr) ||
            n == 0) {
          break;
        }
        result.bytesRead += n;
      }
      if (result.bytesRead != wanted) {
        result.status = LoadStatus::kShortRead;
      } else {
        // One byte more must find the end: a file that grew since its size was asked would
        // otherwise be timed on a part of it.
        uint8_t beyond;
        DWORD n = 0;
        if (ReadFile(file, &beyond, 1, &n, nullptr) && n > 0) result.status = LoadStatus::kLongRead;
      }
    }
  }
  CloseHandle(file);
  return result;
}

int64_t ReadStandardInput(uint8_t* buffer, uint32_t count) {
  // ReadFile on the handle passes the bytes as they are (the C runtime's text mode would turn
  // CR LF into LF); a pipe whose writer has closed reports ERROR_BROKEN_PIPE, its end.
  DWORD n = 0;
  if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, count, &n, nullptr)) return n;
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

int64_t MonotonicNanoseconds() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  // Whole seconds and the remainder apart: count * 10^9 would overflow after about 15 minutes of
  // uptime at a 10 MHz counter.
  const int64_t seconds = count.QuadPart / frequency.QuadPart;
  const int64_t rest = count.QuadPart % frequency.QuadPart;
  return seconds * 1000000000 + rest * 1000000000 / frequency.QuadPart;
}

const char* DefaultSamplePath() {
  return "\\kovrel\\include\\winextra.inc";  // from the root of the current drive
}

std::string CRuntimeName() {
  // Wine's ntdll exports wine_get_version, Windows' does not: under Wine the DLL is Wine's own.
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  return wine ? "Wine's msvcrt.dll" : "msvcrt.dll";
}

void ExitProcess(int code) {
  ::ExitProcess(static_cast<UINT>(code));
}

std::string OwnExecutablePath() {
  char path[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return n == 0 || n >= sizeof path ? "" : std::string(path, n);
}

std::string TemporaryDirectory() {
  char path[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof path, path);  // ends with a backslash
  return n == 0 || n >= sizeof path ? ".\\" : std::string(path, n);
}

uint32_t ProcessId() {
  return GetCurrentProcessId();
}

void RemoveFile(const std::string& path) {
  // A child's executable stays in use for a moment after its process has ended: a refusal then
  // is tried again, every 10 ms for up to a second.
  for (int tries = 0; !DeleteFileA(path.c_str()) && tries < 100; ++tries) {
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return;
    Sleep(10);
  }
}

bool CopyExecutable(const std::string& from, const std::string& to, std::string& reason) {
  // bFailIfExists: never over a file of someone else's.
  if (CopyFileA(from.c_str(), to.c_str(), TRUE)) return true;
  const DWORD error = GetLastError();
  reason = "cannot copy to " + to + ": error " + std::to_string(error);
  if (error != ERROR_FILE_EXISTS) DeleteFileA(to.c_str());  // a partial copy, never another's
  return false;
}

void KillSelf() {
  TerminateProcess(GetCurrentProcess(), 0xC000013A);  // the status of a console closed under it
  std::abort();
}

GuardedRegion MapGuardedRegion(size_t bytes) {
  const size_t page = PageSize();
  const size_t inner = (bytes + page - 1) / page * page;
  // Committed pages arrive zero-filled; all of them fault until the inner ones are opened.
  void* whole = VirtualAlloc(nullptr, inner + 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
  if (whole == nullptr) std::abort();
  uint8_t* begin = static_cast<uint8_t*>(whole) + page;
  DWORD previous;
  if (!VirtualProtect(begin, inner, PAGE_READWRITE, &previous)) std::abort();
  return {begin, begin + inner};
}

void UnmapGuardedRegion(GuardedRegion region) {
  VirtualFree(region.begin - PageSize(), 0, MEM_RELEASE);  // the whole reservation at once
}

namespace os {

uint32_t WriteSome(Stream stream, const char* bytes, uint32_t count) {
  // Looked up on every call, so output follows a handle the process was given or changed.
  const HANDLE handle =
      GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD n = 0;
  // WriteFile passes the bytes through as they are: no CR LF translation, unlike the C runtime's
  // text mode.
  return WriteFile(handle, bytes, count, &n, nullptr) ? n : 0;
}

const char* NullDevice() {
  return "NUL";
}

namespace {

// Starts program with arguments, its standard streams the three handles given (inherited), and
// gives its process handle; GetLastError's code when it cannot start. The caller closes the
// handles it passed.
DWORD StartWithHandles(const std::string& program, const std::vector<std::string>& arguments,
                       HANDLE input, HANDLE output, HANDLE error, HANDLE& process) {
  std::string commandLine;
  for (const std::string& a : arguments) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += QuotedArgument(a);
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION started = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');  // CreateProcessA may write into the command line
  // The program by its path as the application name: no search, no shell.
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started)) {
    return GetLastError();
  }
  CloseHandle(started.hThread);
  process = started.hProcess;
  return 0;
}

}  // namespace

uint32_t StartChild(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& inputPath, const std::string& outputPath,
                    const std::string& errorPath, Child& child) {
  const HANDLE input = InheritedFile(inputPath, true);
  const HANDLE output = InheritedFile(outputPath, false);
  const HANDLE error = InheritedFile(errorPath, false);
  HANDLE process = nullptr;
  const DWORD startError = StartWithHandles(program, arguments, input, output, error, process);
  for (const HANDLE h : {input, output, error}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (startError != 0) return startError;
  child = reinterpret_cast<Child>(process);
  return 0;
}

uint32_t StartChildWithPipes(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& errorPath, Child& child, Pipe& toChild,
                             Pipe& fromChild) {
  // Both pipes made inheritable, then the parent's ends made not so: the child inherits only its
  // own ends, and no later child holds this one's open.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
  if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return GetLastError();
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
    const DWORD error = GetLastError();
    CloseHandle(inRead);
    CloseHandle(inWrite);
    return error;
  }
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  const HANDLE error = InheritedFile(errorPath, false);
  HANDLE process = nullptr;
  const DWORD startError = StartWithHandles(program, arguments, inRead, outWrite, error, process);
  for (const HANDLE h : {inRead, outWrite, error}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (startError != 0) {
    CloseHandle(inWrite);
    CloseHandle(outRead);
    return startError;
  }
  child = reinterpret_cast<Child>(process);
  toChild = reinterpret_cast<Pipe>(inWrite);
  fromChild = reinterpret_cast<Pipe>(outRead);
  return 0;
}

uint32_t WritePipeSome(Pipe pipe, const char* bytes, uint32_t count) {
  DWORD written = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(pipe), bytes, count, &written, nullptr)) return 0;
  return written;
}

PipeRead ReadPipe(Pipe pipe, char* bytes, uint32_t count, uint32_t milliseconds, uint32_t& got) {
  // An anonymous pipe has no wait with a time limit: it is peeked at every millisecond, and read
  // once it holds something, so that the read never blocks.
  const HANDLE handle = reinterpret_cast<HANDLE>(pipe);
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return PipeRead::kClosed;
    if (available > 0) {
      DWORD n = 0;
      if (!ReadFile(handle, bytes, available < count ? available : count, &n, nullptr) || n == 0)
        return PipeRead::kClosed;
      got = n;
      return PipeRead::kData;
    }
    if (GetTickCount() - start >= milliseconds) return PipeRead::kNothing;
    Sleep(1);
  }
}

void ClosePipe(Pipe pipe) {
  CloseHandle(reinterpret_cast<HANDLE>(pipe));
}

uint32_t ReadStdinSome(char* bytes, uint32_t count) {
  DWORD n = 0;
  if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), bytes, count, &n, nullptr)) return 0;
  return n;
}

Waited WaitForChild(Child child, uint32_t milliseconds, uint32_t& status) {
  const HANDLE process = reinterpret_cast<HANDLE>(child);
  switch (WaitForSingleObject(process, milliseconds)) {
    case WAIT_OBJECT_0: {
      DWORD code = 0;
      GetExitCodeProcess(process, &code);
      status = code;
      return Waited::kEnded;
    }
    case WAIT_TIMEOUT:
      return Waited::kRunning;
    default:
      status = GetLastError();
      return Waited::kFailed;
  }
}

void KillChild(Child child) {
  const HANDLE process = reinterpret_cast<HANDLE>(child);
  TerminateProcess(process, 1);
  WaitForSingleObject(process, INFINITE);
}

void ReleaseChild(Child child) {
  CloseHandle(reinterpret_cast<HANDLE>(child));
}

ChildEnd EndOf(uint32_t code) {
  // A status from the system (0xC0000005 and the like) rather than a code the program chose.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  return {ChildEndKind::kExited, code,
          code >= 0xC0000000u ? std::string("ended with status ") + hex
                              : "exited with code " + std::to_string(code)};
}

// The system's words for error, without the line end it appends.
std::string ErrorText(uint32_t error) {
  char text[256] = "";
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, text, sizeof text, nullptr);
  std::string out(text, n);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
    out.pop_back();
  }
  return out.empty() ? "system error " + std::to_string(error) : out;
}

namespace {

// The exit code of the interrupt that came, 0 while none has. The console runs the handler on a
// thread of its own, so the note is atomic.
std::atomic<int> caughtInterrupt{0};

BOOL WINAPI NoteConsoleEvent(DWORD event) {
  int code = 0;
  if (event == CTRL_C_EVENT) code = kInterruptedExitCode;
  if (event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) code = kTerminatedExitCode;
  if (code == 0) return FALSE;  // a logoff or a shutdown: the default action
  int none = 0;
  caughtInterrupt.compare_exchange_strong(none, code);
  // A closed console ends the process as soon as the handler returns: the main thread gets the
  // moment it needs to clean up, and its exit ends this thread too.
  if (event == CTRL_CLOSE_EVENT) Sleep(4000);
  return TRUE;
}

}  // namespace

void CatchInterruptSignals() {
  SetConsoleCtrlHandler(NoteConsoleEvent, TRUE);
}

int CaughtInterrupt() {
  return caughtInterrupt.load();
}

void StopChild(Child child) {
  TerminateProcess(reinterpret_cast<HANDLE>(child), kTerminatedExitCode);
}

PathKind KindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::kOther;  // a link
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kDirectory;
  }
  // A device (NUL, CON) or a pipe opens, but is no file on a disk.
  const HANDLE file =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return attributes == INVALID_FILE_ATTRIBUTES ? PathKind::kMissing : PathKind::kRegular;
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  return type == FILE_TYPE_DISK ? PathKind::kRegular : PathKind::kOther;
}

uint32_t MoveFileOver(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError();
}

}  // namespace os
}  // namespace platform
