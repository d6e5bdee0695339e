// Every output option the command line takes has a format to write it: main hands each file of
// the plan to FindExporter, so an option without one would leave a file unwritten.
#include "export/exporter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"

namespace {

TEST(FindExporter, HasAFormatForEveryOutputOptionOfThePlan) {
  const std::string dir = ::testing::TempDir();
  const std::vector<std::string> options = {"--json", "--svg", "--markdown", "--csv",
                                            "--gbench-json"};
  std::vector<std::string> args = {"linebench"};
  for (const std::string& option : options) {
    args.push_back(option);
    args.push_back(dir + "exporter_test" + option.substr(2));
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  RunPlan plan;
  ASSERT_EQ(ParseOptions(static_cast<int>(argv.size()), argv.data(), plan), -1);
  ASSERT_EQ(plan.outputs.size(), options.size());
  const RunRecord record;
  for (const OutputFile& output : plan.outputs) {
    const Exporter* exporter = FindExporter(output.option);
    ASSERT_NE(exporter, nullptr) << output.option;
    EXPECT_FALSE(exporter->render({record, nullptr}).empty()) << output.option;
    std::remove(output.path.c_str());  // CanWriteFile made it, empty
  }
  EXPECT_EQ(FindExporter("--peers"), nullptr);
}

}  // namespace
