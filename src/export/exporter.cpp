// The list of formats by their options: each entry hands the record to its format's file.
#include "export/exporter.h"

#include "export/against_svg.h"
#include "export/csv.h"
#include "export/gbench_json.h"
#include "export/json_writer.h"
#include "export/machines_table.h"
#include "export/markdown.h"
#include "export/svg_chart.h"
#include "export/sweep_svg.h"

namespace {

const Exporter kExporters[] = {
    {"--json",
     [](const ExportInput& in) { return RunRecordJson(in.record, in.comparison, in.inLevel); }},
    // One option, three charts: the sweep's when the run was a sweep, the comparison's with
    // --against, else the routines'.
    {"--svg",
     [](const ExportInput& in) {
       if (in.record.sweep) return SweepSvg(in.record);
       if (in.comparison != nullptr && in.comparison->against)
         return AgainstSvg(in.record, *in.comparison);
       return RunRecordSvg(in.record);
     },
     MachinesSvg},
    {"--markdown",
     [](const ExportInput& in) { return RunRecordMarkdown(in.record, in.comparison, in.inLevel); },
     MachinesMarkdown},
    {"--csv",
     [](const ExportInput& in) { return RunRecordCsv(in.record, in.comparison, in.inLevel); },
     MachinesCsv},
    {"--gbench-json",
     [](const ExportInput& in) { return RunRecordGbenchJson(in.record, GbenchDateNow()); }},
};

}  // namespace

const Exporter* FindExporter(std::string_view option) {
  for (const Exporter& exporter : kExporters) {
    if (option == exporter.option) return &exporter;
  }
  return nullptr;
}
