// The table across machines as CSV: one row per routine and machine, so that a spreadsheet can
// pivot it either way; an empty field is a figure that run does not have.
#include <charconv>
#include <cmath>
#include <vector>

#include "export/csv.h"
#include "export/machines_table.h"

namespace {

std::string Number(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return "";
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, *value);
  return std::string(text, end.ptr);
}

std::string Line(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + CsvField(fields[i]);
  return line + "\r\n";
}

// The median, low and high of a figure, or three empty fields.
void AppendFigure(const std::optional<IntervalFigure>& f, std::vector<std::string>& fields) {
  fields.push_back(f ? Number(f->median) : "");
  fields.push_back(f ? Number(f->low) : "");
  fields.push_back(f ? Number(f->high) : "");
}

}  // namespace

std::string MachinesCsv(const MachinesTable& table) {
  std::string doc =
      Line({"machine", "file", "processor", "routine", "role", "sampleBytes", "loadCeilingMultiple",
            "multipleLow", "multipleHigh", "gigabytesPerSecond", "gigabytesLow", "gigabytesHigh",
            "fastestContestant"});
  for (size_t m = 0; m < table.processors.size(); ++m) {
    for (size_t r = 0; r < table.routines.size(); ++r) {
      const std::optional<MachineCell>& cell = table.cells[r][m];
      if (!cell) continue;
      std::vector<std::string> fields = {std::to_string(m + 1),
                                         table.paths[m],
                                         table.processors[m],
                                         table.routines[r],
                                         table.contestants[r] ? "contestant" : "peer",
                                         std::to_string(table.sampleSize)};
      AppendFigure(cell->ceilingMultiple, fields);
      AppendFigure(cell->gigabytesPerSecond, fields);
      fields.push_back(cell->fastest ? "true" : "false");
      doc += Line(fields);
    }
  }
  return doc;
}
