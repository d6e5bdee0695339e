// The output files' destinations: a file through the platform's file calls, or standard output.
#include "cli/outputs.h"

#include "console/console.h"
#include "platform/files.h"
#include "platform/platform.h"

std::string UnwritableOutput(const std::vector<OutputFile>& outputs) {
  for (const OutputFile& output : outputs) {
    std::string reason;
    // The test for "-" comes first, so standard output never reaches the file check.
    if (output.path != kStandardOutput && !CanWriteFile(output.path, reason))
      return output.option + ": " + output.path + ": cannot be written: " + reason;
  }
  return "";
}

namespace {

// One output; a failure is reported on standard error.
bool WriteOutput(const OutputFile& output, const std::string& document) {
  // Preset for standard output, whose write yields only a byte count; WriteFile takes the same
  // string for its own reason.
  std::string reason = "the write to standard output failed";
  if (output.path == kStandardOutput) {
    // Written through the platform layer because PrintText is silenced in such a run. A short
    // write is a failure: 900 of 1000 bytes accepted falls through to the message, while an empty
    // document passes as 0 == 0.
    if (platform::WriteStdout(document.data(), static_cast<uint32_t>(document.size())) ==
        document.size())
      return true;
  } else if (WriteFile(output.path, document, reason)) {
    return true;
  }
  PrintErrorText(
      ("linebench: " + output.option + " " + output.path + ": " + reason + "\r\n").c_str());
  return false;
}

}  // namespace

bool WriteOutputs(const std::vector<OutputFile>& outputs, const RenderOutput& render) {
  bool allWritten = true;
  for (const OutputFile& output : outputs) {
    if (!WriteOutput(output, render(output))) allWritten = false;
  }
  return allWritten;
}
