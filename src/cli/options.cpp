// Command-line parsing with CLI11; all output still goes through the console routines.
#include "cli/options.h"

#include <CLI/CLI.hpp>

#include "build_facts.h"  // generated at configure time
#include "console/console.h"
#include "platform/files.h"
#include "record/sweep_record.h"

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

// The message and one pointer to the usage, which would bury the message if printed whole.
void PrintUsageError(const std::string& message) {
  PrintErrorText(WithCrLf("linebench: " + message + "\n").c_str());
  PrintErrorText("Try 'linebench --help' for more information.\r\n");
}

// What --version prints: the facts that set two builds of the same routine apart, so that a
// quoted result can say which build made it. The first line is "linebench VERSION".
std::string VersionText() {
  const std::string commit = build_facts::kCommit[0] != '\0'
                                 ? build_facts::kCommit
                                 : "unknown (not built from a git checkout)";
  return std::string("linebench ") + build_facts::kVersion + "\n" + "commit: " + commit + "\n" +
         "compiler: " + build_facts::kCompiler + "\n" +
         "counter flags: " + build_facts::kCounterFlags + "\n" +
         "build type: " + build_facts::kBuildType + "\n" + "target: " + build_facts::kTarget + "\n";
}

// An output file is checked once the whole command line is valid, so that a usage error never
// leaves a file behind.
bool CheckOutputFile(const CLI::Option* option, const std::string& path) {
  std::string reason;
  if (option->count() == 0 || CanWriteFile(path, reason)) return true;
  PrintUsageError(option->get_name() + ": " + path + ": cannot be written: " + reason);
  return false;
}

// CLI11 hands an option that needs a value the next argument, whatever it is, so "--svg --peers"
// would write a file named --peers. A FILE that looks like an option is taken as a missing FILE.
const CLI::Validator kNotAnOption(
    [](const std::string& value) {
      return value.size() > 1 && value[0] == '-'
                 ? "FILE missing (" + value + " is an option; write ./" + value +
                       " for a file of that name)"
                 : std::string();
    },
    "");  // no name, so the usage shows the type as plain FILE

// A whole number from 1 to 1000, checked as text so that "x" and "2.5" are told apart from a
// number out of range.
const CLI::Validator kRepeatCount(
    [](const std::string& value) {
      const bool digits = !value.empty() && value.size() <= 9 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      if (digits && std::stoi(value) >= 1 && std::stoi(value) <= 1000) return std::string();
      return "N must be a whole number from 1 to 1000, not " + value;
    },
    "");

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
  app.add_flag("--peers", options.peers,
               "also time the peers (byte loop, memchr, std::count, SSE2 load ceiling, AVX2 and\n"
               "AVX-512BW where the processor has them); every row gets its cycles per byte\n"
               "and its multiple of the load ceiling");
  app.add_option("--repeat", options.repeat,
                 "measure each routine N times (1 to 1000) and show the minimum, median and\n"
                 "spread (max/min) of its kilocycles")
      ->type_name("N")
      ->check(kRepeatCount);
  const CLI::Option* json =
      app.add_option("--json", options.jsonPath, "write every figure of the run to FILE as JSON")
          ->type_name("FILE")
          ->check(kNotAnOption);
  const CLI::Option* svg = app.add_option("--svg", options.svgPath,
                                          "write a bar chart of cycles per byte to FILE as SVG")
                               ->type_name("FILE")
                               ->check(kNotAnOption);
  app.set_version_flag("--version", VersionText(),
                       "print the version, the commit, the compiler, the counters' flags and the\n"
                       "target, and exit");
  app.add_option("--compare", options.comparePath,
                 "after the report, compare each routine with the run saved in FILE by --json\n"
                 "(same sample size): old and new medians, the change with its 95% interval")
      ->type_name("FILE")
      ->check(kNotAnOption);
  bool sweep = false;
  app.add_flag("--sweep", sweep,
               "instead of a sample, time every routine on generated CR LF texts from\n"
               "1 KiB to 4 times the largest cache in 6 line shapes (5 rounds, or N of\n"
               "--repeat from 5 up), fit its cost per call to bytes, line ends and\n"
               "blocks with a line end per cache level, and print the fits and what\n"
               "they predict for a real-looking text held out of them");
  const CLI::Option* markdown =
      app.add_option("--markdown", options.markdownPath,
                     "write the run's table to FILE as GitHub-flavoured Markdown")
          ->type_name("FILE")
          ->check(kNotAnOption);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    PrintText(WithCrLf(app.help()).c_str());
    return 0;
  } catch (const CLI::CallForVersion& version) {
    PrintText(WithCrLf(version.what()).c_str());
    return 0;
  } catch (const CLI::ParseError& error) {
    PrintUsageError(error.what());
    return 2;
  }
  if (sweep) {
    if (!options.samplePath.empty()) {
      PrintUsageError("--sweep times generated texts: it takes no SAMPLE (" + options.samplePath +
                      ")");
      return 2;
    }
    if (!options.comparePath.empty()) {
      PrintUsageError(
          "--sweep and --compare do not go together: a sweep has no one sample to "
          "compare");
      return 2;
    }
    if (app.count("--repeat") != 0 && options.repeat < kSweepMinRounds) {
      PrintUsageError("--sweep takes its medians over at least " + std::to_string(kSweepMinRounds) +
                      " rounds, not --repeat " + std::to_string(options.repeat));
      return 2;
    }
    options.sweepRounds = app.count("--repeat") != 0 ? options.repeat : kSweepMinRounds;
  }
  if (!CheckOutputFile(json, options.jsonPath) || !CheckOutputFile(svg, options.svgPath) ||
      !CheckOutputFile(markdown, options.markdownPath)) {
    return 2;
  }
  return -1;
}
