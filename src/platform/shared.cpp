// What the platform layer does alike on every system, written once over the system calls of
// platform/os.h: writing all of a text to a standard stream, running a child process within a
// time limit that an interrupt cuts short, and the line-by-line talk with a live child.
#include <algorithm>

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

// Waits up to limitMilliseconds for a started and tracked child to end, kills it past that (the
// end then says killedReason), and forgets it and gives back what the system kept for it.
ChildEnd WaitForEnd(os::Child child, uint32_t limitMilliseconds, const char* killedReason) {
  uint32_t status = 0;
  ChildEnd end;
  switch (WaitUnlessInterrupted(child, limitMilliseconds, status)) {
    case os::Waited::kEnded:
      end = os::EndOf(status);
      break;
    case os::Waited::kRunning:
      os::KillChild(child);
      end = {ChildEndKind::kTimedOut, 0, killedReason};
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
  return WaitForEnd(child, limitMilliseconds, "ran past its time limit and was killed");
}

bool StartLiveChild(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& errorPath, LiveChild& child, std::string& reason) {
  os::Child started = 0;
  os::Pipe to = 0, from = 0;
  const uint32_t error = os::StartChildWithPipes(program, arguments, errorPath, started, to, from);
  if (error != 0) {
    reason = "could not be started: " + os::ErrorText(error);
    return false;
  }
  os::TrackChild(started);  // an interrupt ends it with the run
  child = {started, to, from, ""};
  return true;
}

bool SendLine(LiveChild& child, const std::string& line) {
  if (child.toChild == 0) return false;
  const std::string text = line + "\n";
  const auto writeSome = [&](const char* b, uint32_t n) {
    return os::WritePipeSome(child.toChild, b, n);
  };
  return os::WriteAll(writeSome, text.data(), static_cast<uint32_t>(text.size())) == text.size();
}

LineRead ReadLine(LiveChild& child, uint32_t limitMilliseconds, std::string& line,
                  size_t maxBytes) {
  const int64_t deadline =
      MonotonicNanoseconds() + static_cast<int64_t>(limitMilliseconds) * 1000000;
  for (;;) {
    const size_t end = child.pending.find('\n');
    if (end != std::string::npos) {
      line = child.pending.substr(0, end > 0 && child.pending[end - 1] == '\r' ? end - 1 : end);
      child.pending.erase(0, end + 1);
      return LineRead::kLine;
    }
    if (child.pending.size() > maxBytes) return LineRead::kTooLong;
    EndIfInterrupted();
    const int64_t left = deadline - MonotonicNanoseconds();
    if (left <= 0 || child.fromChild == 0) {
      return child.fromChild == 0 ? LineRead::kClosed : LineRead::kTimedOut;
    }
    char block[4096];
    uint32_t got = 0;
    // In slices, so that an interrupt is seen within 50 ms.
    const uint32_t slice = static_cast<uint32_t>(std::min<int64_t>(left / 1000000 + 1, 50));
    switch (os::ReadPipe(child.fromChild, block, sizeof block, slice, got)) {
      case os::PipeRead::kData:
        child.pending.append(block, got);
        break;
      case os::PipeRead::kClosed:
        return LineRead::kClosed;
      case os::PipeRead::kNothing:
        break;  // the deadline is checked above
    }
  }
}

ChildEnd EndLiveChild(LiveChild& child, uint32_t limitMilliseconds) {
  for (os::Pipe* pipe : {&child.toChild, &child.fromChild}) {
    if (*pipe != 0) os::ClosePipe(*pipe);
    *pipe = 0;
  }
  if (child.child == 0) return {ChildEndKind::kNotStarted, 0, "was not started"};
  const ChildEnd end =
      WaitForEnd(child.child, limitMilliseconds, "did not end when asked and was killed");
  child.child = 0;
  return end;
}

bool ReadStdinLine(std::string& line) {
  line.clear();
  char c = 0;
  // A byte at a time: the parent sends one short line and waits for the answer, so nothing is
  // read past the line that a later read would need.
  while (os::ReadStdinSome(&c, 1) == 1) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line += c;
  }
  return false;  // the input ended, with no line end after what came
}

}  // namespace platform
