// Opening and writing the output files with std::ofstream; the reason for a failure comes from
// errno, which the C library sets when the open or the write fails.
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

std::string Reason(const char* fallback) {
  return errno != 0 ? std::strerror(errno) : fallback;
}

}  // namespace

bool CanWriteFile(const std::string& path, std::string& reason) {
  errno = 0;
  // Append mode creates a missing file but leaves an existing one as it is, so a run that ends
  // early does not destroy the previous run's output.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (out) return true;
  reason = Reason("cannot be opened");
  return false;
}

bool WriteFile(const std::string& path, const std::string& text, std::string& reason) {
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
