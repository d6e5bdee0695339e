// Command-line parsing with CLI11; all output still goes through the console routines.
#include "harness/options.h"

#include <CLI/CLI.hpp>

#include "console/console.h"

namespace {

// CLI11 writes LF line ends; the report and its messages use CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

int ParseOptions(int argc, const char* const* argv, Options& options) {
  CLI::App app{
      "Times four SSE2 line counters on a sample text and checks them on two built-in texts.\n"
      "Without SAMPLE it reads the default sample file, or times a built-in sample when that file "
      "does not exist.",
      "linebench"};
  app.add_option("SAMPLE", options.samplePath, "the text file to time the counters on");
  // The same options on every system: CLI11 would take "/x" for an option on Windows, but there it
  // is a path from the root of the current drive (which is how a Unix path arrives under Wine).
  app.allow_windows_style_options(false);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    PrintText(WithCrLf(app.help()).c_str());
    return 0;
  } catch (const CLI::ParseError& error) {
    PrintErrorText(WithCrLf("linebench: " + std::string(error.what()) + "\n").c_str());
    PrintErrorText(WithCrLf(app.help()).c_str());
    return 2;
  }
  return -1;
}
