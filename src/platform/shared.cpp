// What the platform layer does alike on every system, written once over the system calls of
// platform/os.h: writing all of a text to a standard stream, and running a child process within
// a time limit that an interrupt cuts short.
#include "platform/interrupts.h"
#include "platform/os.h"

namespace platform {
namespace {

uint32_t WriteToStream(os::Stream stream, const char* bytes, uint32_t count) {
  const auto writeSome = [stream](const char* b, uint32_t n) {
    return os::WriteSome(stream, b, n);
  };
  return os::WriteAll(writeSome, bytes, count);
}

// Waits for the child up to limitMilliseconds in slices, between which an interrupt ends the run
// (and, as a tracked child, this one with it).
os::Waited WaitUnlessInterrupted(os::Child child, uint32_t limitMilliseconds, uint32_t& status) {
  constexpr uint32_t kSliceMilliseconds = 50;
  for (uint32_t waited = 0;; waited += kSliceMilliseconds) {
    EndIfInterrupted();
    const uint32_t slice = limitMilliseconds - waited < kSliceMilliseconds
                               ? limitMilliseconds - waited
                               : kSliceMilliseconds;
    const os::Waited w = os::WaitForChild(child, slice, status);
    if (w != os::Waited::kRunning || waited + slice >= limitMilliseconds) return w;
  }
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
  os::TrackChild(child);
  uint32_t status = 0;
  ChildEnd end;
  switch (WaitUnlessInterrupted(child, limitMilliseconds, status)) {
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
  os::ForgetChild(child);
  os::ReleaseChild(child);
  return end;
}

}  // namespace platform
