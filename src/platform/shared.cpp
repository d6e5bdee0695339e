// What the platform layer does alike on every system, written once over the system calls of
// platform/os.h: writing all of a text to a standard stream, and running a child process within
// a time limit.
#include "platform/os.h"

namespace platform {
namespace {

uint32_t WriteToStream(os::Stream stream, const char* bytes, uint32_t count) {
  const auto writeSome = [stream](const char* b, uint32_t n) {
    return os::WriteSome(stream, b, n);
  };
  return os::WriteAll(writeSome, bytes, count);
}

}  // namespace

uint32_t WriteStdout(const char* bytes, uint32_t count) {
  return WriteToStream(os::Stream::kOutput, bytes, count);
}

uint32_t WriteStderr(const char* bytes, uint32_t count) {
  return WriteToStream(os::Stream::kError, bytes, count);
}

ChildEnd RunChild(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& outputPath, const std::string& errorPath,
                  uint32_t limitMilliseconds) {
  const std::string null = os::NullDevice();
  os::Child child = 0;
  const uint32_t error = os::StartChild(program, arguments, null,
                                        outputPath.empty() ? null : outputPath, errorPath, child);
  if (error != 0)
    return {ChildEndKind::kNotStarted, error, "could not be started: " + os::ErrorText(error)};
  uint32_t status = 0;
  ChildEnd end;
  switch (os::WaitForChild(child, limitMilliseconds, status)) {
    case os::Waited::kEnded:
      end = os::EndOf(status);
      break;
    case os::Waited::kRunning:
      os::KillChild(child);
      end = {ChildEndKind::kTimedOut, 0, "ran past its time limit and was killed"};
      break;
    case os::Waited::kFailed:
      end = {ChildEndKind::kNotStarted, status,
             "could not be waited for: " + os::ErrorText(status)};
      break;
  }
  os::ReleaseChild(child);
  return end;
}

}  // namespace platform
