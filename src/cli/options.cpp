// Command-line parsing with CLI11; all output still goes through the console routines.
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <deque>
#include <utility>

#include "build_facts.h"  // generated at configure time
#include "cli/outputs.h"
#include "cli/process_fault.h"
#include "console/console.h"
#include "platform/platform.h"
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
  const std::string commit =
      build_facts::kCommit[0] != '\0' ? build_facts::kCommit : kUnknownCommit;
  return std::string("linebench ") + build_facts::kVersion + "\n" + "commit: " + commit + "\n" +
         "compiler: " + build_facts::kCompiler + "\n" +
         "counter flags: " + build_facts::kCounterFlags + "\n" +
         "build type: " + build_facts::kBuildType + "\n" + "target: " + build_facts::kTarget +
         "\n" +
         // What --against reads to know that this build serves paired rounds (round_protocol.h).
         "serves: paired rounds 1\n";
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

// A whole number from 1 to 100, told apart from text and out-of-range numbers as for --repeat.
const CLI::Validator kProcessCount(
    [](const std::string& value) {
      const bool digits = !value.empty() && value.size() <= 9 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      if (digits && std::stoi(value) >= 1 && std::stoi(value) <= 100) return std::string();
      return "K must be a whole number from 1 to 100, not " + value;
    },
    "");

// A whole number of bytes from 1 to the largest sample, told apart from text, 0 and too many.
const CLI::Validator kSizeBytes(
    [](const std::string& value) {
      const bool digits = !value.empty() && value.size() <= 10 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      if (!digits) return "BYTES must be a whole number of bytes, not " + value;
      const unsigned long long bytes = std::stoull(value);
      if (bytes == 0) return std::string("BYTES must be at least 1: 0 bytes hold no line to time");
      if (bytes > kLargestSample) {
        return "BYTES must be at most " + std::to_string(kLargestSample) +
               ", the largest sample, not " + value;
      }
      return std::string();
    },
    "");

// A whole number of seconds from 1 to kMaxMaxSeconds, told apart as for --repeat.
const CLI::Validator kMaxTime(
    [](const std::string& value) {
      const bool digits = !value.empty() && value.size() <= 9 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
      if (digits && std::stoul(value) >= 1 && std::stoul(value) <= kMaxMaxSeconds)
        return std::string();
      return "SECONDS must be a whole number from 1 to " + std::to_string(kMaxMaxSeconds) +
             ", not " + value;
    },
    "");

// The child faults of the internal test hook, "N=MODE,N=MODE"; entries that do not parse are
// left out.
std::map<uint32_t, std::string> ChildFaults(const char* text) {
  std::map<uint32_t, std::string> faults;
  std::string rest = text != nullptr ? text : "";
  while (!rest.empty()) {
    const std::string entry = rest.substr(0, rest.find(','));
    rest = entry.size() < rest.size() ? rest.substr(entry.size() + 1) : "";
    const size_t equals = entry.find('=');
    if (equals == 0 || equals == std::string::npos || equals > 3 ||
        entry.find_first_not_of("0123456789") != equals) {
      continue;
    }
    faults[static_cast<uint32_t>(std::stoi(entry.substr(0, equals)))] = entry.substr(equals + 1);
  }
  return faults;
}

// The options' values as CLI11 fills them, before they become a plan.
struct ParsedOptions {
  std::string samplePath;
  uint32_t size = 0;
  bool peers = false;
  uint32_t repeat = 1;
  bool sweep = false;
  bool unseen = false;
  std::string comparePath;
  std::string predictPath;
  std::deque<std::pair<CLI::Option*, std::string>> outputs;  // every output option, asked or not
  uint32_t processes = 1;
  std::string againstPath;
  uint32_t maxSeconds = kDefaultMaxSeconds;
  bool serveRounds = false;
  std::string processFault;
  std::vector<std::string> machines;
};

// Which options the command line named, where their defaults do not tell.
struct OptionsGiven {
  bool repeat, processes, maxTime;
};

// Declares the options of measuring in fresh processes on app, bound to parsed.
void AddProcessOptions(CLI::App& app, ParsedOptions& parsed) {
  app.add_option("--processes", parsed.processes,
                 "measure in K fresh processes of this program (1 to 100; default 1, this one),\n"
                 "one after the other, and give each routine the median of its process medians\n"
                 "with a 95% interval between processes")
      ->type_name("K")
      ->check(kProcessCount);
  app.add_option("--against", parsed.againstPath,
                 "measure this build and the linebench at OTHER in paired rounds of live\n"
                 "children until every contestant's change is decided (with --processes K:\n"
                 "K alternating fresh processes of each), at a cache level's edge also on the\n"
                 "sample cut inside the level below, compared first, and give each routine's\n"
                 "change")
      ->type_name("OTHER")
      ->check(kNotAnOption);
  app.add_option("--max-time", parsed.maxSeconds,
                 "with --against: stop starting pairs once the run has taken SECONDS\n"
                 "(1 to 3600; default 45)")
      ->type_name("SECONDS")
      ->check(kMaxTime);
  // Internal: the child's side of --against's paired rounds (measure/round_protocol.h).
  app.add_flag("--serve-rounds", parsed.serveRounds)->group("");
  // Internal: the fault hook of the process tests (docs/developing.md); not in --help.
  app.add_option("--process-fault", parsed.processFault)
      ->group("")
      ->check(CLI::IsMember({"exit", "kill", "garbage", "hang"}));
}

// Declares the options on app, bound to parsed.
// An output option, bound to its slot of parsed.outputs (a deque: adding one moves none).
void AddOutputOption(CLI::App& app, ParsedOptions& parsed, const char* name, const char* help) {
  parsed.outputs.emplace_back(nullptr, std::string());
  std::string& path = parsed.outputs.back().second;
  parsed.outputs.back().first =
      app.add_option(name, path, help)->type_name("FILE")->check(kNotAnOption);
}

void AddModeOptions(CLI::App& app, ParsedOptions& parsed);

void AddOptions(CLI::App& app, ParsedOptions& parsed) {
  app.add_option("SAMPLE", parsed.samplePath,
                 "the text file to time the counters on (- for standard input),\n"
                 "at most 1000000 bytes without options");
  // The same options on every system: CLI11 would take "/x" for an option on Windows, but there it
  // is a path from the root of the current drive (which is how a Unix path arrives under Wine).
  app.allow_windows_style_options(false);
  app.add_flag("--peers", parsed.peers,
               "also time the peers (byte loop, memchr, std::count, SSE2 load ceiling, AVX2 and\n"
               "AVX-512BW where the processor has them); every row gets its multiple of the\n"
               "load ceiling");
  app.add_option("--size", parsed.size,
                 "time only the sample's first BYTES, cut back to the end of the last CR LF\n"
                 "within them (whole lines); the whole sample without it")
      ->type_name("BYTES")
      ->check(kSizeBytes);
  app.add_option("--repeat", parsed.repeat,
                 "measure each routine N times (1 to 1000) and show the median kilocycles per\n"
                 "call (1024 time-stamp ticks) with its 95% interval, err%, ns per call and GB/s")
      ->type_name("N")
      ->check(kRepeatCount);
  const auto output = [&](const char* name, const char* help) {
    AddOutputOption(app, parsed, name, help);
  };
  output("--json", "write every figure of the run to FILE as JSON (- for standard output)");
  output("--svg", "write a chart of time-stamp ticks per byte to FILE as SVG");
  app.set_version_flag("--version", VersionText(),
                       "print the version, the commit, the compiler, the counters' flags and the\n"
                       "target, and exit");
  app.add_option("--compare", parsed.comparePath,
                 "after the report, compare each routine with the run saved in FILE by --json\n"
                 "(of the same sample): old and new medians, the change with its 95% interval")
      ->type_name("FILE")
      ->check(kNotAnOption);
  AddModeOptions(app, parsed);
}

// The options after --compare in --help's order: the sweep, the outputs that follow it, the
// prediction, unseen texts, the processes and the table across machines.
void AddModeOptions(CLI::App& app, ParsedOptions& parsed) {
  const auto output = [&](const char* name, const char* help) {
    AddOutputOption(app, parsed, name, help);
  };
  app.add_flag("--sweep", parsed.sweep,
               "instead of a sample, time every routine on generated CR LF texts from\n"
               "1 KiB to 4 times the largest cache in 6 line shapes (5 rounds, or N of\n"
               "--repeat from 5 up), fit its cost per call to bytes, line ends and\n"
               "blocks with a line end per cache level, and print the fits and what\n"
               "they predict for a real-looking text held out of them");
  output("--markdown", "write the run's table to FILE as GitHub-flavoured Markdown");
  output("--csv",
         "write one row per routine (per point and fit with --sweep) to FILE as CSV,\n"
         "with a header row");
  output("--gbench-json",
         "write the run to FILE in Google Benchmark's JSON shape (a repetition per\n"
         "measurement, with mean, median, stddev and cv over rounds), for the tools that\n"
         "read that library's output");
  app.add_option("--predict", parsed.predictPath,
                 "time nothing: print each routine's cost per call on SAMPLE as the sweep saved\n"
                 "in SWEEP by --sweep --json predicts it, with the fit's 95% interval, from\n"
                 "the fits of the cache level the sample's size falls in")
      ->type_name("SWEEP")
      ->check(kNotAnOption);
  app.add_flag("--unseen", parsed.unseen,
               "also time every routine with every call on a text it has not counted before\n"
               "(the sample's lines in a new order; a sample of 2^20 blocks with a line end\n"
               "or more, too long for the predictor to learn, in its own order), what counting\n"
               "a file once costs; with --sweep, the sweep times and fits such texts");
  AddProcessOptions(app, parsed);
  app.add_option("--machines", parsed.machines,
                 "measure nothing: put the runs saved by --json on several machines (of one\n"
                 "sample) in one table, a column per machine, each routine's multiple of that\n"
                 "machine's load ceiling and its GB/s; into --markdown, --csv or --svg FILE\n"
                 "(Markdown on standard output without one)")
      ->type_name("RUN.json...")
      ->check(kNotAnOption);
}

// The processes of the plan: --processes, --against, and the internal fault hook; a usage error's
// message when they do not go with the rest.
std::string MakeProcessesPlan(const ParsedOptions& parsed, const OptionsGiven& given,
                              RunPlan& plan) {
  plan.processFault = parsed.processFault;
  plan.againstPath = parsed.againstPath;
  plan.processes = parsed.processes;
  plan.maxSeconds = parsed.maxSeconds;
  if (given.maxTime && (parsed.againstPath.empty() || given.processes || parsed.unseen)) {
    return "--max-time bounds the pairs of --against: it goes with --against and without "
           "--processes, which sets the number of processes instead, or --unseen, which is "
           "measured in alternating processes";
  }
  if (parsed.serveRounds) {
    plan.mode = RunMode::kServeRounds;
    return "";
  }
  if (!parsed.againstPath.empty() && !given.processes) plan.processes = 5;
  if (plan.processes == 1 && plan.againstPath.empty()) return "";
  const std::string what = parsed.againstPath.empty() ? "--processes" : "--against";
  if (plan.mode == RunMode::kSweep)
    return "--sweep and " + what + " do not go together: the sweep runs in this process";
  if (parsed.samplePath == kStandardInputSample) {
    return what +
           " times the sample in fresh processes, which cannot read it again from "
           "standard input: save it to a file and name that";
  }
  if (!parsed.againstPath.empty() && !parsed.comparePath.empty()) {
    return "--against and --compare do not go together: --against compares already";
  }
  plan.mode = RunMode::kProcesses;  // each process's rows are rounds, however few
  // --against alone: paired rounds, falling back to processes for a build that does not serve
  // them (measure/mode_paired.cpp).
  // With --unseen, whose texts a served round does not time, alternating processes too.
  if (!parsed.againstPath.empty() && !given.processes && !parsed.unseen)
    plan.mode = RunMode::kPaired;
  plan.childFaults = ChildFaults(std::getenv("LINEBENCH_TEST_PROCESS_FAULTS"));
  if (const char* limit = std::getenv("LINEBENCH_TEST_PROCESS_LIMIT")) {
    plan.processLimitSeconds = static_cast<uint32_t>(std::strtoul(limit, nullptr, 10));
  }
  if (const char* pairs = std::getenv("LINEBENCH_TEST_PAIRS")) {
    plan.testPairs = static_cast<uint32_t>(std::strtoul(pairs, nullptr, 10));
  }
  return "";
}

// Whether the output option `name` was given.
bool OptionGiven(const ParsedOptions& parsed, const std::string& name) {
  for (const auto& [option, path] : parsed.outputs) {
    if (option->get_name() == name && option->count() > 0) return true;
  }
  return false;
}

// The plan of --machines: two saved runs or more, and nothing that measures; a usage error's
// message when the rest of the command line asks for a run. Without a file for the table, its
// Markdown goes to standard output.
std::string MakeMachinesPlan(const ParsedOptions& parsed, bool repeatGiven, bool processesGiven,
                             RunPlan& plan) {
  const std::pair<bool, const char*> measuring[] = {
      {!parsed.samplePath.empty(), "SAMPLE"},
      {parsed.peers, "--peers"},
      {repeatGiven, "--repeat"},
      {parsed.sweep, "--sweep"},
      {parsed.unseen, "--unseen"},
      {!parsed.comparePath.empty(), "--compare"},
      {processesGiven, "--processes"},
      {!parsed.againstPath.empty(), "--against"},
      {!parsed.predictPath.empty(), "--predict"},
      {OptionGiven(parsed, "--json"), "--json"},
      {OptionGiven(parsed, "--gbench-json"), "--gbench-json"}};
  for (const auto& [given, option] : measuring) {
    if (given)
      return std::string("--machines measures nothing and writes a table: it takes no ") + option;
  }
  if (parsed.machines.size() < 2)
    return "--machines takes the saved runs of two machines or more, not one";
  plan.machinePaths = parsed.machines;
  if (plan.outputs.empty()) plan.outputs.push_back({"--markdown", kStandardOutput});
  return "";
}

// The plan of --predict, which times nothing: a usage error's message for an option that times
// or writes what it measured.
std::string MakePredictPlan(const ParsedOptions& parsed, bool repeatGiven, RunPlan& plan) {
  std::string timing;
  if (parsed.sweep) timing = "--sweep";
  if (repeatGiven) timing = "--repeat";
  if (parsed.peers) timing = "--peers";
  if (parsed.unseen) timing = "--unseen";
  if (!parsed.comparePath.empty()) timing = "--compare";
  if (plan.mode == RunMode::kProcesses)
    timing = plan.againstPath.empty() ? "--processes" : "--against";
  if (!plan.outputs.empty()) timing = plan.outputs.front().option;
  if (!timing.empty()) {
    return "--predict and " + timing +
           " do not go together: --predict times nothing and "
           "writes no file";
  }
  plan.predictPath = parsed.predictPath;
  plan.mode = RunMode::kPredict;
  return "";
}

// The plan of a parsed command line; a usage error's message when the options do not go together.
std::string MakePlan(const ParsedOptions& parsed, const OptionsGiven& given, RunPlan& plan) {
  const bool repeatGiven = given.repeat;
  plan.samplePath = parsed.samplePath;
  plan.peers = parsed.peers;
  plan.cutTo = parsed.size;
  plan.comparePath = parsed.comparePath;
  plan.rounds = parsed.repeat;
  plan.unseen = parsed.unseen;
  plan.mode =
      parsed.repeat > 1 || parsed.peers || parsed.unseen ? RunMode::kRounds : RunMode::kDesigned;
  if (parsed.sweep) {
    if (!parsed.samplePath.empty())
      return "--sweep times generated texts: it takes no SAMPLE (" + parsed.samplePath + ")";
    if (parsed.size != 0)
      return "--sweep and --size do not go together: the sweep makes texts of its own sizes";
    if (!parsed.comparePath.empty())
      return "--sweep and --compare do not go together: a sweep has no one sample to compare";
    if (OptionGiven(parsed, "--gbench-json"))
      return "--sweep and --gbench-json do not go together: a sweep's points are in --json";
    if (repeatGiven && parsed.repeat < kSweepMinRounds) {
      return "--sweep takes its medians over at least " + std::to_string(kSweepMinRounds) +
             " rounds, not --repeat " + std::to_string(parsed.repeat);
    }
    plan.mode = RunMode::kSweep;
    plan.rounds = repeatGiven ? parsed.repeat : kSweepMinRounds;
    if (const char* top = std::getenv("LINEBENCH_TEST_SWEEP_TOP"))
      plan.sweepTopBytes = std::strtoull(top, nullptr, 10);
  }
  std::string toStdout;  // the option whose FILE is "-"
  for (const auto& [option, path] : parsed.outputs) {
    if (option->count() == 0) continue;
    if (path == kStandardOutput) {
      if (!toStdout.empty()) {
        return toStdout + " - and " + option->get_name() +
               " - cannot both write to standard output: name a file for one of them";
      }
      toStdout = option->get_name();
    }
    plan.outputs.push_back({option->get_name(), path});
  }
  const bool processesGiven = given.processes;
  if (!parsed.machines.empty()) return MakeMachinesPlan(parsed, repeatGiven, processesGiven, plan);
  const std::string processes = MakeProcessesPlan(parsed, given, plan);
  if (!processes.empty() || parsed.predictPath.empty()) return processes;
  return MakePredictPlan(parsed, repeatGiven, plan);
}

// What --help says after the options: the sample, standard output as a FILE, the exit codes and
// two examples. "Exit status:" and "Examples:" open the man page's sections of those names.
std::string HelpFooter() {
  return std::string("The sample is SAMPLE, or without it ") + platform::DefaultSamplePath() +
         ";\nwhen that file does not exist, a built-in 999000-byte sample is timed instead.\n"
         "A sample holds at most 1000000 bytes without options, and up to " +
         std::to_string(kLargestSample) +
         " with any option.\n\n"
         "A FILE of - writes that document to standard output in place of the report, which is\n"
         "then not printed, and the run does not wait for a key; only one FILE may be -.\n\n"
         "Exit status:\n"
         "  0  the run went to its end, or --help or --version\n"
         "  1  the sample could not be used (missing, unreadable, too large), or an\n"
         "     output file failed while it was written\n"
         "  2  a usage error: an unknown option, a bad N, a FILE missing or that cannot be\n"
         "     opened for writing, options that do not go together, a --compare FILE that is\n"
         "     not a comparable saved run\n"
         "  130  interrupted by Ctrl-C (SIGINT), 143 by SIGTERM or Ctrl-Break: the run's\n"
         "       children are ended and its temporary files removed; an output file is the\n"
         "       previous one, or none\n\n"
         "Examples:\n"
         "  $ linebench --peers --repeat 11 sample.txt\n"
         "  $ linebench --repeat 11 --unseen sample.txt\n"
         "  $ linebench --repeat 11 --csv - sample.txt > run.csv\n"
         "  $ linebench --against ../old/build/native/linebench --repeat 5 sample.txt";
}

}  // namespace

int ParseOptions(int argc, const char* const* argv, RunPlan& plan) {
  CLI::App app{
      "Times four SSE2 line counters on a sample text and checks them on two built-in texts.\n"
      "Without SAMPLE it reads the default sample file, or times a built-in sample when that file "
      "does not exist.",
      "linebench"};
  app.footer(HelpFooter());
  ParsedOptions parsed;
  AddOptions(app, parsed);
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
  const std::string refusal = MakePlan(
      parsed,
      {app.count("--repeat") != 0, app.count("--processes") != 0, app.count("--max-time") != 0},
      plan);
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() != 0 && option->get_name() != "SAMPLE") plan.anyOption = true;
  }
  if (!refusal.empty()) {
    PrintUsageError(refusal);
    return 2;
  }
  // An output file is checked once the whole command line is valid, so that a usage error never
  // leaves a file behind.
  const std::string unwritable = UnwritableOutput(plan.outputs);
  if (!unwritable.empty()) {
    PrintUsageError(unwritable);
    return 2;
  }
  ShowProcessFault(plan);
  // A serving child's standard output carries the protocol alone.
  if (plan.mode == RunMode::kServeRounds) SilenceReport();
  // A document on standard output takes the report's place there, so that a pipe gets it alone.
  if (plan.OutputToStdout()) SilenceReport();
  // Standard input holds the sample, read to its end: no key can follow it.
  if (plan.samplePath == kStandardInputSample) SkipKeyWait();
  return -1;
}

int RefuseOption(const std::string& option, const std::string& value, const std::string& reason) {
  PrintErrorText(("linebench: " + option + " " + value + ": " + reason + "\r\n").c_str());
  return 2;
}
