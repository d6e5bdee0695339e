// The cycles-per-byte chart: horizontal bars, so that the routine names read level on the left;
// the value (and, with peers, the multiple of the load ceiling with its 95% interval) at the end
// of each bar; whiskers over each bar's end for the 95% interval of its median; unstable rows in
// red; a linear axis from zero with round ticks; the load ceiling as a dashed line across the bars.
#include "export/svg_chart.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "export/svg_elements.h"
#include "results/figures.h"

namespace {

using svg::Escape;
using svg::Line;
using svg::Number;
using svg::Rect;
using svg::Text;

constexpr int kWidth = 1280;    // room after the longest bar for its value, interval and mark
constexpr int kPlotLeft = 230;  // routine names end here, bars start here
constexpr int kPlotWidth = 560;
constexpr int kRowsTop = 92;
constexpr int kRowHeight = 30;
constexpr int kBarHeight = 20;

constexpr const char* kContestantColour = "#3b6fb6";
constexpr const char* kPeerColour = "#9aa3ad";
constexpr const char* kCeilingColour = "#d9822b";
constexpr const char* kUnstableColour = "#b00020";

struct Bar {
  const RoutineRecord* routine;
  std::optional<double> perByte;
  RoutineFigures figures;
};

std::string Title(const RunRecord& record) {
  std::string sample =
      record.builtinSample ? std::string("the built-in sample") : record.samplePath;
  std::string title = "Cycles per byte on " + sample;
  if (record.sampleError.empty()) title += " (" + std::to_string(record.sampleSize) + " bytes)";
  return title;
}

std::string Subtitle(const RunRecord& record) {
  std::string text = record.cpuLine + " - ";
  const std::string calls = std::to_string(record.callsPerMeasurement) + " calls";
  text += record.repeat > 1 ? MedianOfRoundsText(record.repeat) + " of " + calls
                            : "one measurement of " + calls;
  if (record.repeat >= 6) text += ", whiskers: 95% interval";
  return text + " - shorter is faster";
}

}  // namespace

std::string RunRecordSvg(const RunRecord& record) {
  std::vector<Bar> bars;
  double smallest = 0, largest = 0;
  for (const RoutineRecord* routine : record.Routines()) {
    const RoutineRecord& r = *routine;
    const RoutineFigures figures = DeriveFigures(record, r);
    const std::optional<double> perByte = figures.cyclesPerByte;
    if (perByte) {
      // The whisker's end too must fit on the axis.
      const double high = figures.cyclesPerCall
                              ? std::max(0.0, figures.cyclesPerCall->high) / record.sampleSize
                              : *perByte;
      largest = std::max(largest, std::max(high, *perByte));
      smallest = smallest == 0 ? *perByte : std::min(smallest, *perByte);
    }
    bars.push_back({&r, perByte, figures});
  }
  const RoutineRecord* ceilingRoutine = FindLoadCeiling(record);
  const std::optional<double> ceiling =
      ceilingRoutine != nullptr ? CyclesPerByte(*ceilingRoutine, record.sampleSize) : std::nullopt;
  const svg::Axis scale = svg::ValueAxis(smallest, largest, kPlotLeft, kPlotLeft + kPlotWidth);
  const auto x = [&](double value) { return scale.At(value); };

  const bool timed = record.sampleError.empty();
  const int rows = timed ? static_cast<int>(bars.size()) : 1;
  const int axisY = kRowsTop + rows * kRowHeight + 6;
  const int height = axisY + 86;

  std::string svg = svg::Begin(kWidth, height, Title(record));
  svg += Text(20, 30, Title(record), "font-size=\"17\" font-weight=\"bold\"");
  svg += Text(20, 52, Subtitle(record), "fill=\"#555555\"");

  if (!timed) {
    svg += Text(kPlotLeft, kRowsTop + 20,
                "No timings: sample " + record.samplePath + ": " + record.sampleError,
                "fill=\"#b00020\"");
    return svg + "</svg>\n";
  }

  // Grid and ticks first, so the bars are drawn over them.
  for (const svg::Tick& tick : scale.Ticks()) {
    svg += Line(x(tick.value), kRowsTop - 6, x(tick.value), axisY, "stroke=\"#e3e3e3\"");
    svg += Line(x(tick.value), axisY, x(tick.value), axisY + 5, "stroke=\"#333333\"");
    svg += Text(x(tick.value), axisY + 19, tick.label, "text-anchor=\"middle\"");
  }
  svg += Line(kPlotLeft, axisY, kPlotLeft + kPlotWidth, axisY, "stroke=\"#333333\"");
  svg += Text(kPlotLeft + kPlotWidth / 2.0, axisY + 40,
              scale.logarithmic ? "cycles per byte (logarithmic scale)" : "cycles per byte",
              "text-anchor=\"middle\" font-weight=\"bold\"");

  std::string values;  // drawn last, over the ceiling line
  for (size_t i = 0; i < bars.size(); ++i) {
    const Bar& bar = bars[i];
    const RoutineRecord& r = *bar.routine;
    const double top = kRowsTop + static_cast<double>(i) * kRowHeight;
    const double middle = top + kBarHeight / 2.0 + 4.5;
    svg += Text(kPlotLeft - 10, middle, r.routine,
                bar.figures.unstable
                    ? std::string("text-anchor=\"end\" fill=\"") + kUnstableColour + "\""
                    : std::string("text-anchor=\"end\""));
    if (!bar.perByte) {
      svg += Text(kPlotLeft + 6, middle,
                  r.skipped.empty() ? "no figure: the sample is empty" : "not run: " + r.skipped,
                  "fill=\"#777777\" font-style=\"italic\"");
      continue;
    }
    const char* colour = r.loadCeiling  ? kCeilingColour
                         : r.contestant ? kContestantColour
                                        : kPeerColour;
    // A bar too short to see still gets a sliver, so every timed routine shows one.
    const double width = std::max(x(*bar.perByte) - kPlotLeft, 1.5);
    // The routine's full label as the bar's tooltip.
    svg += "<rect class=\"bar\" x=\"" + Number(kPlotLeft) + "\" y=\"" + Number(top) +
           "\" width=\"" + Number(width) + "\" height=\"" + Number(kBarHeight) + "\" fill=\"" +
           colour + "\"><title>" + Escape(r.label) + "</title></rect>\n";
    // Whiskers: the 95% interval of the median cycles per call, in the bar's unit, with caps.
    double valueX = kPlotLeft + width;
    if (const std::optional<MedianInterval>& interval = bar.figures.cyclesPerCall) {
      const double low = x(std::max(0.0, interval->low) / record.sampleSize);
      const double high = x(std::max(0.0, interval->high) / record.sampleSize);
      const double y = top + kBarHeight / 2.0;
      const std::string stroke = "class=\"whisker\" stroke=\"#222222\" stroke-width=\"1.5\"";
      svg += Line(low, y, high, y, stroke);
      svg += Line(low, y - 5, low, y + 5, stroke);
      svg += Line(high, y - 5, high, y + 5, stroke);
      valueX = std::max(valueX, high);
    }
    std::string value = FormatFixed(bar.perByte, 4);
    if (const std::optional<double> multiple = bar.figures.ceilingMultiple) {
      value += "  (" + FormatFixed(multiple, 2) + "x ceiling";
      if (bar.figures.ceilingInterval && !r.loadCeiling) {
        value += ", 95% " +
                 RangeText(bar.figures.ceilingInterval->low, bar.figures.ceilingInterval->high, 2);
      }
      value += ")";
    }
    if (bar.figures.unstable)
      value += bar.figures.belowCeiling
                   ? "  unstable: below the ceiling"
                   : "  unstable: err " + FormatFixed(bar.figures.errPercent, 1) + "%";
    // A white outline under the glyphs keeps the value readable where the ceiling line crosses it.
    values += Text(valueX + 6, middle, value,
                   std::string("class=\"value\" stroke=\"#ffffff\" stroke-width=\"4\" "
                               "stroke-linejoin=\"round\" paint-order=\"stroke\"") +
                       (bar.figures.unstable ? std::string(" fill=\"") + kUnstableColour + "\""
                                             : std::string()));
  }

  // The ceiling over everything, dashed so the bars show through it, and named at its top.
  if (ceiling) {
    svg += Line(x(*ceiling), kRowsTop - 14, x(*ceiling), axisY,
                std::string("stroke=\"") + kCeilingColour +
                    "\" stroke-width=\"2\" stroke-dasharray=\"6 4\"");
    svg += Text(x(*ceiling) + 4, kRowsTop - 16, "SSE2 load ceiling " + FormatFixed(ceiling, 4),
                std::string("fill=\"") + kCeilingColour + "\" font-weight=\"bold\"");
  }

  svg += values;

  // The legend, under the axis label.
  const int legendY = axisY + 64;
  svg += Rect(kPlotLeft, legendY - 10, 12, 12, std::string("fill=\"") + kContestantColour + "\"");
  svg += Text(kPlotLeft + 18, legendY, "contestant");
  if (record.HasPeers()) {
    svg += Rect(kPlotLeft + 110, legendY - 10, 12, 12, std::string("fill=\"") + kPeerColour + "\"");
    svg += Text(kPlotLeft + 128, legendY, "peer");
    svg +=
        Rect(kPlotLeft + 190, legendY - 10, 12, 12, std::string("fill=\"") + kCeilingColour + "\"");
    svg += Text(kPlotLeft + 208, legendY, "load ceiling: 16-byte loads and nothing else");
  }
  return svg + "</svg>\n";
}
