// The cycles-per-byte chart: one row per routine, so that the routine names read level on the
// left; on a linear axis from zero a bar per routine, on a logarithmic axis (a byte loop beside
// vector code) a dot, since a bar's length from an arbitrary start means nothing there; whiskers
// for the 95% interval of its median; the value (and, with peers, the multiple of the load ceiling
// with its 95% interval) after it; unstable rows in red; the load ceiling as a dashed line.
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

std::string Subtitle(const RunRecord& record, bool dots) {
  std::string text = record.cpuLine + " - ";
  const std::string calls = std::to_string(record.callsPerMeasurement) + " calls";
  text += record.repeat > 1 ? MedianOfRoundsText(record.repeat) + " of " + calls
                            : "one measurement of " + calls;
  if (record.repeat >= kIntervalMinValues) text += ", whiskers: 95% interval";
  return text + (dots ? " - further left is faster" : " - shorter is faster");
}

// The routines' marks and the axis they share: one entry per routine, in the record's order.
struct Chart {
  std::vector<Bar> bars;
  svg::Axis scale;
};

Chart CollectBars(const RunRecord& record) {
  std::vector<Bar> bars;
  double smallest = 0, largest = 0;
  for (const RoutineRecord* routine : record.Routines()) {
    const RoutineFigures figures = DeriveFigures(record, *routine);
    const std::optional<double> perByte = figures.cyclesPerByte;
    if (perByte) {
      // The whisker's end too must fit on the axis.
      const double high = figures.cyclesPerCall
                              ? std::max(0.0, figures.cyclesPerCall->high) / record.sampleSize
                              : *perByte;
      largest = std::max(largest, std::max(high, *perByte));
      smallest = smallest == 0 ? *perByte : std::min(smallest, *perByte);
    }
    bars.push_back({routine, perByte, figures});
  }
  return {bars, svg::ValueAxis(smallest, largest, kPlotLeft, kPlotLeft + kPlotWidth)};
}

// The grid, ticks and label of the value axis at axisY; drawn first, so the marks lie over them.
std::string ValueAxisMarks(const svg::Axis& scale, int axisY) {
  std::string svg;
  for (const svg::Tick& tick : scale.Ticks()) {
    const double at = scale.At(tick.value);
    svg += Line(at, kRowsTop - 6, at, axisY, "stroke=\"#e3e3e3\"");
    svg += Line(at, axisY, at, axisY + 5, "stroke=\"#333333\"");
    svg += Text(at, axisY + 19, tick.label, "text-anchor=\"middle\"");
  }
  svg += Line(kPlotLeft, axisY, kPlotLeft + kPlotWidth, axisY, "stroke=\"#333333\"");
  svg += Text(kPlotLeft + kPlotWidth / 2.0, axisY + 40,
              scale.logarithmic ? "cycles per byte (logarithmic scale)" : "cycles per byte",
              "text-anchor=\"middle\" font-weight=\"bold\"");
  return svg;
}

// The value written after a mark: cycles per byte, the ceiling multiple with its interval, and
// why the row is unstable.
std::string ValueText(const Bar& bar) {
  std::string value = FormatFixed(bar.perByte, 4);
  if (const std::optional<double> multiple = bar.figures.ceilingMultiple) {
    value += "  (" + FormatFixed(multiple, 2) + "x ceiling";
    if (bar.figures.ceilingInterval && !bar.routine->loadCeiling) {
      value += ", 95% " +
               RangeText(bar.figures.ceilingInterval->low, bar.figures.ceilingInterval->high, 2);
    }
    value += ")";
  }
  if (bar.figures.unstable)
    value += bar.figures.belowCeiling
                 ? "  unstable: below the ceiling"
                 : "  unstable: err " + FormatFixed(bar.figures.errPercent, 1) + "%";
  return value;
}

// One routine's row at `top`: its name, its mark (a bar on a linear axis, a dot on a logarithmic
// one) with the whiskers of its interval, into svg; its value into values, which go over the
// ceiling line.
void DrawRow(const RunRecord& record, const Bar& bar, const svg::Axis& scale, double top,
             std::string& svg, std::string& values) {
  const RoutineRecord& r = *bar.routine;
  const auto x = [&](double value) { return scale.At(value); };
  const double middle = top + kBarHeight / 2.0 + 4.5;
  svg += Text(kPlotLeft - 10, middle, r.routine,
              bar.figures.unstable
                  ? std::string("text-anchor=\"end\" fill=\"") + kUnstableColour + "\""
                  : std::string("text-anchor=\"end\""));
  if (!bar.perByte) {
    svg += Text(kPlotLeft + 6, middle,
                r.skipped.empty() ? "no figure: the sample is empty" : "not run: " + r.skipped,
                "fill=\"#777777\" font-style=\"italic\"");
    return;
  }
  const char* colour = r.loadCeiling  ? kCeilingColour
                       : r.contestant ? kContestantColour
                                      : kPeerColour;
  const double y = top + kBarHeight / 2.0;
  double width = x(*bar.perByte) - kPlotLeft;
  std::string mark;
  if (scale.logarithmic) {
    // A faint dotted leader from the names to the dot, for the eye to follow the row.
    svg += Line(kPlotLeft, y, x(*bar.perByte), y,
                "stroke=\"#c8c8c8\" stroke-width=\"1\" stroke-dasharray=\"1 3\"");
    // The routine's full label as the mark's tooltip.
    mark = svg::Circle(
        x(*bar.perByte), y, 6,
        std::string("class=\"dot\" fill=\"") + colour + "\" stroke=\"#ffffff\" stroke-width=\"1\"",
        r.label);
    width += 6;  // the value starts after the dot
  } else {
    // A bar too short to see still gets a sliver, so every timed routine shows one.
    width = std::max(width, 1.5);
    svg += "<rect class=\"bar\" x=\"" + Number(kPlotLeft) + "\" y=\"" + Number(top) +
           "\" width=\"" + Number(width) + "\" height=\"" + Number(kBarHeight) + "\" fill=\"" +
           colour + "\"><title>" + Escape(r.label) + "</title></rect>\n";
  }
  // Whiskers: the 95% interval of the median cycles per call, in the bar's unit, with caps.
  double valueX = kPlotLeft + width;
  if (const std::optional<MedianInterval>& interval = bar.figures.cyclesPerCall) {
    const double low = x(std::max(0.0, interval->low) / record.sampleSize);
    const double high = x(std::max(0.0, interval->high) / record.sampleSize);
    const std::string stroke = "class=\"whisker\" stroke=\"#222222\" stroke-width=\"1.5\"";
    svg += svg::Whisker(low, high, y, 5, stroke);
    valueX = std::max(valueX, high);
  }
  svg += mark;  // over its whiskers
  // A white outline under the glyphs keeps the value readable where the ceiling line crosses it.
  values += Text(valueX + 6, middle, ValueText(bar),
                 std::string("class=\"value\" stroke=\"#ffffff\" stroke-width=\"4\" "
                             "stroke-linejoin=\"round\" paint-order=\"stroke\"") +
                     (bar.figures.unstable ? std::string(" fill=\"") + kUnstableColour + "\""
                                           : std::string()));
}

// The legend at legendY, under the axis label, in the marks' own shape.
std::string Legend(const RunRecord& record, bool dots, int legendY) {
  const auto swatch = [&](double left, const char* colour) {
    if (dots) {
      return svg::Circle(left + 6, legendY - 4, 6, std::string("fill=\"") + colour + "\"");
    }
    return Rect(left, legendY - 10, 12, 12, std::string("fill=\"") + colour + "\"");
  };
  std::string svg = swatch(kPlotLeft, kContestantColour);
  svg += Text(kPlotLeft + 18, legendY, "contestant");
  if (record.HasPeers()) {
    svg += swatch(kPlotLeft + 110, kPeerColour);
    svg += Text(kPlotLeft + 128, legendY, "peer");
    svg += swatch(kPlotLeft + 190, kCeilingColour);
    svg += Text(kPlotLeft + 208, legendY, "load ceiling: 16-byte loads and nothing else");
  }
  return svg;
}

}  // namespace

std::string RunRecordSvg(const RunRecord& record) {
  const Chart chart = CollectBars(record);
  const svg::Axis& scale = chart.scale;
  const RoutineRecord* ceilingRoutine = FindLoadCeiling(record);
  const std::optional<double> ceiling =
      ceilingRoutine != nullptr ? CyclesPerByte(*ceilingRoutine, record.sampleSize) : std::nullopt;

  const bool timed = record.sampleError.empty();
  const int rows = timed ? static_cast<int>(chart.bars.size()) : 1;
  const int axisY = kRowsTop + rows * kRowHeight + 6;
  const int height = axisY + 86;

  std::string svg = svg::Begin(kWidth, height, Title(record));
  svg += Text(20, 30, Title(record), "font-size=\"17\" font-weight=\"bold\"");
  svg += Text(20, 52, Subtitle(record, scale.logarithmic), "fill=\"#555555\"");
  if (!timed) {
    svg += Text(kPlotLeft, kRowsTop + 20,
                "No timings: sample " + record.samplePath + ": " + record.sampleError,
                "fill=\"#b00020\"");
    return svg + "</svg>\n";
  }
  svg += ValueAxisMarks(scale, axisY);
  std::string values;  // drawn last, over the ceiling line
  for (size_t i = 0; i < chart.bars.size(); ++i) {
    DrawRow(record, chart.bars[i], scale, kRowsTop + static_cast<double>(i) * kRowHeight, svg,
            values);
  }
  // The ceiling over everything, dashed so the bars show through it, and named at its top.
  if (ceiling) {
    svg += Line(scale.At(*ceiling), kRowsTop - 14, scale.At(*ceiling), axisY,
                std::string("stroke=\"") + kCeilingColour +
                    "\" stroke-width=\"2\" stroke-dasharray=\"6 4\"");
    svg +=
        Text(scale.At(*ceiling) + 4, kRowsTop - 16, "SSE2 load ceiling " + FormatFixed(ceiling, 4),
             std::string("fill=\"") + kCeilingColour + "\" font-weight=\"bold\"");
  }
  svg += values;
  svg += Legend(record, scale.logarithmic, axisY + 64);
  return svg + "</svg>\n";
}
