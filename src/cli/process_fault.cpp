// The fault hook's four ways to fail, each through the platform layer.
#include "cli/process_fault.h"

#include "console/console.h"
#include "platform/files.h"
#include "platform/platform.h"

void ShowProcessFault(const RunPlan& plan) {
  // A serving child shows its fault mid-protocol, at the first round it is asked for.
  if (plan.processFault.empty() || plan.mode == RunMode::kServeRounds) return;
  if (plan.processFault == "kill") platform::KillSelf();
  if (plan.processFault == "hang") {
    for (;;) platform::SleepMilliseconds(1000);
  }
  if (plan.processFault == "garbage") {
    std::string reason;
    for (const OutputFile& output : plan.outputs) WriteFile(output.path, "{garbage", reason);
    platform::ExitProcess(0);
  }
  PrintErrorText("linebench: failing as --process-fault exit asks\r\n");
  platform::ExitProcess(1);
}
