// The reader of saved runs refuses what is not a linebench-run-2 run of one sample, and says why
// in the same words whichever reader was asked: the --compare file's or a child process's record.
#include "record/saved_run_reader.h"

#include <gtest/gtest.h>

namespace {

// A build object and, after it, the rest of a linebench-run-2 document.
std::string RunWith(const std::string& rest) {
  return R"({"schema": "linebench-run-2", "build": {"version": "1", "commit": "", "compiler": "g",
             "counterFlags": ""}, )" +
         rest + "}";
}

TEST(SavedRunReader, RefusesWhatIsNotARunOfOneSampleInOneSetOfWords) {
  const struct {
    const char* what;
    std::string text;
    const char* reason;  // the start of the error
    bool child;          // a child's record is refused with the same words
  } cases[] = {
      {"not JSON", "Hit any key\r\n", "not a linebench JSON file: it is not JSON", true},
      {"a JSON text cut short", "{garbage", "not a linebench JSON file: it is not JSON", true},
      {"JSON of something else", R"({"name": "x"})",
       "not a linebench JSON file: no \"schema\": \"linebench-run-...\"", true},
      {"an array", "[1, 2]", "not a linebench JSON file: no \"schema\"", true},
      {"a schema that is not text", R"({"schema": 2})", "not a linebench JSON file: no \"schema\"",
       true},
      {"the first schema, without rounds", R"({"schema": "linebench-run-1"})",
       "schema linebench-run-1, not linebench-run-2", true},
      {"a run that timed nothing", RunWith(R"("sample": {"size": null})"),
       "a run that timed nothing: its sample could not be used", true},
      {"a run that timed nothing, with the sample's error",
       RunWith(R"("sample": {"size": null, "error": "no such file"})"),
       "a run that timed nothing: its sample could not be used: no such file", true},
      {"a field of the wrong type", R"({"schema": "linebench-run-2", "build": {"version": 1}})",
       "not a linebench-run-2 file as this version writes it: ", true},
      {"a missing key", R"({"schema": "linebench-run-2", "build": {}})",
       "not a linebench-run-2 file as this version writes it: ", true},
      {"a sweep", R"({"schema": "linebench-run-2", "sample": {"size": 0}, "sweep": {}})",
       "a saved sweep (--sweep): it times generated texts, not one sample", true},
      // Only --compare reads the sample's hash: it checks the file against this run's sample.
      {"a hash that is not 16 hex digits",
       RunWith(R"("sample": {"size": 5, "fnv1a64": "12ab", "crLfPairs": 0, "lfBytes": 0})"),
       "not a linebench-run-2 file as this version writes it: sample.fnv1a64 is \"12ab\", not 16 "
       "hex digits",
       false},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadSavedRun(c.text, error)) << c.what;
    EXPECT_EQ(error.rfind(c.reason, 0), 0u) << c.what << ": " << error;
    ProcessRecord process;
    std::string reason;
    EXPECT_FALSE(ReadProcessRecord(c.text, process, reason)) << c.what;
    if (c.child) {
      EXPECT_EQ(reason, error) << c.what;
    }
  }
}

}  // namespace
