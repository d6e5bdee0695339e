// The list of formats by their options: each entry hands the record to its format's file.
#include "export/exporter.h"

#include "export/csv.h"
#include "export/json_writer.h"
#include "export/markdown.h"
#include "export/svg_chart.h"
#include "export/sweep_svg.h"

namespace {

const Exporter kExporters[] = {
    {"--json", [](const ExportInput& in) { return RunRecordJson(in.record, in.comparison); }},
    // One option, two charts: the sweep's when the run was a sweep.
    {"--svg",
     [](const ExportInput& in) {
       return in.record.sweep ? SweepSvg(in.record) : RunRecordSvg(in.record);
     }},
    {"--markdown",
     [](const ExportInput& in) { return RunRecordMarkdown(in.record, in.comparison); }},
    {"--csv", [](const ExportInput& in) { return RunRecordCsv(in.record, in.comparison); }},
};

}  // namespace

const Exporter* FindExporter(std::string_view option) {
  for (const Exporter& exporter : kExporters) {
    if (option == exporter.option) return &exporter;
  }
  return nullptr;
}
