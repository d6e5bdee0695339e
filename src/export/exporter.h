// The output files: one interface that every format implements in a file of its own, and the list
// of formats by the option that asks for each. main writes each file the run plan names through
// it; nothing here measures, and every figure a format shows is derived from the record.
#pragma once

#include <string>
#include <string_view>

#include "record/run_record.h"
#include "results/comparison.h"
#include "results/machines.h"

// What an output is made from: the finished run, and the comparison when --compare was given.
struct ExportInput {
  const RunRecord& record;
  const Comparison* comparison;  // null without --compare
  // At a cache edge the comparison inside the level below; else null.
  const Comparison* inLevel = nullptr;
};

// One format: the option that asks for it and the whole document it writes.
struct Exporter {
  const char* option;  // "--json", "--svg", "--markdown", "--csv", "--gbench-json"
  std::string (*render)(const ExportInput& input);
  // The table across machines (--machines) in this format; null for a format without one.
  std::string (*renderTable)(const MachinesTable& table) = nullptr;
};

// The format asked for by option, or null when no format has that option.
const Exporter* FindExporter(std::string_view option);
