// Writing and reading the output files with the standard library's streams, the reason for a
// failure from errno (which the C library sets when an open or a write fails), and the one step
// that puts a finished file in place from the system (os::MoveFileOver).
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/interrupts.h"
#include "platform/os.h"
#include "platform/platform.h"

namespace {

std::string Reason(const char* fallback) {
  return errno != 0 ? std::strerror(errno) : fallback;
}

// The name an output is written under until it is complete: beside it, so that the rename stays
// on one file system, and named after this process, so that two runs never share one.
std::string PartName(const std::string& path) {
  return path + ".linebench-" + std::to_string(platform::ProcessId()) + ".tmp";
}

// Writes text to the file at path, created or truncated; false with reason when it cannot.
bool WriteNew(const std::string& path, const std::string& text, std::string& reason) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    reason = Reason("cannot be opened");
    return false;
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (out) return true;
  reason = Reason("the write failed");
  return false;
}

}  // namespace

bool CanWriteFile(const std::string& path, std::string& reason) {
  const platform::os::PathKind kind = platform::os::KindOf(path);
  if (kind == platform::os::PathKind::kDirectory) {
    reason = std::strerror(EISDIR);
    return false;
  }
  if (kind != platform::os::PathKind::kMissing) {
    // Append mode leaves an existing file as it is: a file that may not be written is refused
    // here, as the rename over it would replace what its owner protected.
    errno = 0;
    std::ofstream existing(path, std::ios::binary | std::ios::app);
    if (!existing) {
      reason = Reason("cannot be opened");
      return false;
    }
    if (kind == platform::os::PathKind::kOther) return true;  // written in place
  }
  // The folder must take the temporary file: made and removed at once.
  const platform::TemporaryFile part(PartName(path));
  return WriteNew(part.Path(), "", reason);
}

bool WriteFile(const std::string& path, const std::string& text, std::string& reason) {
  // A device, a pipe or a link is written in place: a rename would replace it (a link, or
  // /dev/null) with a plain file.
  const platform::os::PathKind kind = platform::os::KindOf(path);
  if (kind != platform::os::PathKind::kMissing && kind != platform::os::PathKind::kRegular)
    return WriteNew(path, text, reason);
  platform::TemporaryFile part(PartName(path));
  if (!WriteNew(part.Path(), text, reason)) return false;
  // An interrupt that came while the file was written ends the run here, which removes it.
  platform::EndIfInterrupted();
  if (const uint32_t error = platform::os::MoveFileOver(part.Path(), path); error != 0) {
    reason = "cannot be put in place: " + platform::os::ErrorText(error);
    return false;
  }
  part.Release();
  return true;
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& reason) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = Reason("cannot be opened");
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    reason = Reason("the read failed");
    return false;
  }
  text = bytes.str();
  return true;
}
