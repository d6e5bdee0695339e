// The table across machines as a chart: a column per machine and a row per routine, every column
// on the same axis of multiples of its own machine's load ceiling, so that the routines' places
// can be compared across processors at a glance; each dot's figures are written under it.
#include <algorithm>
#include <vector>

#include "export/machines_table.h"
#include "export/svg_elements.h"
#include "results/figures.h"

namespace {

using svg::Text;

constexpr int kWidth = 1100;
constexpr int kNames = 200;  // the routines' names end here
constexpr int kRowsTop = 110;
constexpr int kRowHeight = 38;
constexpr int kGap = 20;                        // between columns
constexpr const char* kContestant = "#0072b2";  // blue and grey, apart for every colour vision
constexpr const char* kPeer = "#8c8c8c";

// One axis for every column: from the lowest multiple (or its interval) to the highest.
svg::Axis SharedAxis(const MachinesTable& table, double from, double to) {
  double smallest = 0, largest = 0;
  for (const auto& row : table.cells) {
    for (const std::optional<MachineCell>& cell : row) {
      if (!cell || !cell->ceilingMultiple) continue;
      const IntervalFigure& f = *cell->ceilingMultiple;
      smallest = smallest == 0 ? f.median : std::min(smallest, f.median);
      largest = std::max({largest, f.median, f.high.value_or(f.median)});
    }
  }
  return svg::ValueAxis(smallest, largest > 0 ? largest : 1, from, to);
}

std::string FiguresText(const MachineCell& cell) {
  std::string text = cell.ceilingMultiple ? FormatFixed(cell.ceilingMultiple->median, 2) + "x"
                                          : std::string("no ceiling");
  text += ", " +
          (cell.gigabytesPerSecond ? FormatFixed(cell.gigabytesPerSecond->median, 1)
                                   : std::string("?")) +
          " GB/s";
  return cell.fastest ? text + ", fastest" : text;
}

// One cell at the row's top y: the dot with its whiskers on the column's axis, its figures under.
std::string Cell(const MachineCell& cell, const svg::Axis& x, double left, double y,
                 bool contestant, const std::string& title) {
  std::string svg;
  const char* colour = contestant ? kContestant : kPeer;
  if (const std::optional<IntervalFigure>& f = cell.ceilingMultiple) {
    if (f->low && f->high) {
      svg += svg::Whisker(x.At(*f->low), x.At(*f->high), y + 10, 4,
                          "class=\"whisker\" stroke=\"#222222\" stroke-width=\"1.2\"");
    }
    svg += svg::Circle(x.At(f->median), y + 10, cell.fastest ? 6 : 5,
                       std::string("class=\"dot\" fill=\"") + colour + "\"" +
                           (cell.fastest ? " stroke=\"#000000\" stroke-width=\"2\"" : ""),
                       title);
  }
  svg += Text(left + 2, y + 29, FiguresText(cell),
              std::string("font-size=\"11\"") + (cell.fastest ? " font-weight=\"bold\"" : ""));
  return svg;
}

}  // namespace

std::string MachinesSvg(const MachinesTable& table) {
  const size_t machines = std::max<size_t>(table.processors.size(), 1);
  const double width = (kWidth - kNames - 20 - kGap * (machines - 1.0)) / machines;
  const int height = kRowsTop + static_cast<int>(table.routines.size()) * kRowHeight + 70;
  const std::string title = "Routines across machines: multiples of each machine's load ceiling";
  std::string svg = svg::Begin(kWidth, height, title);
  svg += Text(20, 28, title, "font-size=\"17\" font-weight=\"bold\"");
  svg += Text(20, 48,
              "The same " + std::to_string(table.sampleSize) +
                  "-byte sample on each machine; dots: median multiple of that machine's SSE2 "
                  "load ceiling (further left is faster), whiskers: 95% interval; GB/s decimal",
              "fill=\"#555555\"");
  // The bands and names first, so that the cells lie over them.
  for (size_t r = 0; r < table.routines.size(); ++r) {
    const double y = kRowsTop + r * static_cast<double>(kRowHeight);
    if (r % 2 == 1) svg += svg::Rect(10, y - 4, kWidth - 20, kRowHeight, "fill=\"#f5f5f5\"");
    svg += Text(kNames - 10, y + 14, table.routines[r],
                std::string("text-anchor=\"end\" fill=\"") +
                    (table.contestants[r] ? "#000000" : "#555555") + "\"");
  }
  const svg::Axis axis0 = SharedAxis(table, 0, width - 10);
  for (size_t m = 0; m < table.processors.size(); ++m) {
    const double left = kNames + m * (width + kGap);
    const svg::Axis x = {axis0.low, axis0.high, left + 5, left + width - 5, axis0.logarithmic};
    svg += Text(left, kRowsTop - 34, table.processors[m], "font-size=\"12\" font-weight=\"bold\"");
    svg += Text(left, kRowsTop - 18, table.paths[m], "font-size=\"11\" fill=\"#555555\"");
    const double bottom = kRowsTop + table.routines.size() * static_cast<double>(kRowHeight);
    for (const svg::Tick& tick : x.Ticks()) {
      svg +=
          svg::Line(x.At(tick.value), kRowsTop - 4, x.At(tick.value), bottom, "stroke=\"#e3e3e3\"");
      svg += Text(x.At(tick.value), bottom + 16, tick.label + "x",
                  "text-anchor=\"middle\" font-size=\"11\"");
    }
    for (size_t r = 0; r < table.routines.size(); ++r) {
      if (!table.cells[r][m]) continue;
      svg += Cell(*table.cells[r][m], x, left, kRowsTop + r * static_cast<double>(kRowHeight),
                  table.contestants[r], table.routines[r] + " on " + table.processors[m]);
    }
  }
  svg += Text(kNames, height - 20,
              "multiple of the machine's load ceiling" +
                  std::string(axis0.logarithmic ? " (logarithmic scale)" : ""),
              "font-weight=\"bold\"");
  return svg + "</svg>\n";
}
