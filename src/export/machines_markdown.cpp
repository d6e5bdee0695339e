// The table across machines as GitHub-flavoured Markdown: one column per machine, its processor
// and file in the heading.
#include <vector>

#include "export/machines_table.h"
#include "export/markdown.h"
#include "results/figures.h"

namespace {

// Cells go in as they are, so callers escape them first: a raw pipe or line end in a cell would
// break the row.
std::string Row(const std::vector<std::string>& cells) {
  std::string row = "|";
  for (const std::string& cell : cells) row += " " + cell + " |";
  return row + "\n";
}

// "1.23x (95% 1.20 to 1.26)"; decimals digits, the interval only when there is one.
std::string FigureText(const IntervalFigure& f, int decimals, const char* unit) {
  std::string text = FormatFixed(f.median, decimals) + unit;
  // Both ends must be present. With only one of them the figure stands alone, as it does with
  // none.
  if (f.low && f.high) text += " (95% " + RangeText(*f.low, *f.high, decimals) + ")";
  return text;
}

std::string CellText(const std::optional<MachineCell>& cell) {
  if (!cell) return "not timed";
  std::string text = cell->ceilingMultiple ? FigureText(*cell->ceilingMultiple, 2, "x")
                                           : std::string("no ceiling");
  text += "<br>";
  text += cell->gigabytesPerSecond ? FigureText(*cell->gigabytesPerSecond, 1, " GB/s")
                                   : std::string("GB/s unknown");
  // The bold markers go round the whole cell, both figures and the line break between them, while
  // the note stays outside them.
  return cell->fastest ? "**" + text + "** (fastest contestant)" : text;
}

}  // namespace

std::string MachinesMarkdown(const MachinesTable& table) {
  std::string doc = "# Routines across machines\n\n";
  doc += "The same sample of " + std::to_string(table.sampleSize) +
         " bytes on each machine. A cell is the routine's multiple of that machine's SSE2 load "
         "ceiling (lower is closer to what the machine's loads allow), then its speed in decimal "
         "GB/s, each with its 95% interval where the run had enough rounds or processes; the "
         "fastest contestant of each machine is in bold.\n\n";
  std::vector<std::string> heading = {"routine"};
  // Processor and path are escaped separately and joined afterwards, because MarkdownText would
  // also escape the angle brackets of the break tag.
  for (size_t m = 0; m < table.processors.size(); ++m)
    heading.push_back(MarkdownText(table.processors[m]) + "<br>" + MarkdownText(table.paths[m]));
  doc += Row(heading);
  std::vector<std::string> alignment = {"---"};
  // Resizing keeps the first entry and fills the rest, so two machines give "---", "---:", "---:":
  // names to the left, figures to the right. The alignment row must have as many cells as the
  // heading.
  alignment.resize(heading.size(), "---:");
  doc += Row(alignment);
  for (size_t r = 0; r < table.routines.size(); ++r) {
    std::vector<std::string> cells = {MarkdownText(table.routines[r]) +
                                      (table.contestants[r] ? "" : " (peer)")};
    // Cells are taken in stored order with no look-up of the machine, so table.cells[r] must hold
    // one entry per processor, in the order of table.processors. An empty entry still yields a
    // cell, which keeps later machines under their own headings.
    for (const std::optional<MachineCell>& cell : table.cells[r]) cells.push_back(CellText(cell));
    doc += Row(cells);
  }
  return doc;
}
