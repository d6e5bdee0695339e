// The ticks-per-byte chart (time-stamp ticks, not core cycles): one row per routine, so that the
// routine names read level on the left; on a linear axis from zero a bar per routine, on a
// logarithmic axis (a byte loop beside vector code) a dot, since a bar's length from an arbitrary
// start means nothing there; whiskers for the 95% interval of its median; the value (and, with
// peers, the multiple of the load ceiling with its 95% interval) after it; unstable rows in red;
// the load ceiling as a dashed line. With
// --unseen each row has two marks, learned (the sample counted call after call) above and unseen
// (every call on a text not counted before) below it, hollow, with whiskers of its own.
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
// With --unseen: a row of two lanes, each a mark a little thinner than a bar, and more room.
constexpr int kLaneHeight = 14, kLaneStep = 18, kUnseenRowHeight = 40;

constexpr const char* kContestantColour = "#3b6fb6";
constexpr const char* kPeerColour = "#9aa3ad";
constexpr const char* kCeilingColour = "#d9822b";
constexpr const char* kUnstableColour = "#b00020";

// One mark of a row: its ticks per byte and the figures it comes from.
struct Mark {
  std::optional<double> perByte;
  RoutineFigures figures;
};

struct Bar {
  const RoutineRecord* routine;
  std::optional<double> perByte;
  RoutineFigures figures;
  std::optional<Mark> unseen;  // --unseen: the same routine's unseen figures
};

std::string Title(const RunRecord& record) {
  std::string sample =
      record.builtinSample ? std::string("the built-in sample") : record.samplePath;
  std::string title = "Time-stamp ticks per byte on " + sample;
  if (record.sampleError.empty()) title += " (" + std::to_string(record.sampleSize) + " bytes)";
  return title;
}

std::string Subtitle(const RunRecord& record, bool dots) {
  std::string text = record.cpuLine + " - ";
  const std::string calls = std::to_string(record.callsPerMeasurement) + " calls";
  text += record.repeat > 1 ? MedianOfRoundsText(record.repeat) + " of " + calls
                            : "one measurement of " + calls;
  if (record.repeat >= kIntervalMinValues) text += ", whiskers: 95% interval of the median";
  return text + (dots ? " - further left is faster" : " - shorter is faster");
}

// The routines' marks and the axis they share: one entry per routine, in the record's order.
struct Chart {
  std::vector<Bar> bars;
  svg::Axis scale;
};

// The ticks per byte of figures and the far end of its whiskers, widening [smallest, largest].
void Widen(const RunRecord& record, const RoutineFigures& figures, double& smallest,
           double& largest) {
  const std::optional<double> perByte = figures.cyclesPerByte;
  if (!perByte) return;
  // The whisker's end too must fit on the axis.
  const double high = figures.cyclesPerCall
                          ? std::max(0.0, figures.cyclesPerCall->high) / record.sampleSize
                          : *perByte;
  largest = std::max(largest, std::max(high, *perByte));
  smallest = smallest == 0 ? *perByte : std::min(smallest, *perByte);
}

Chart CollectBars(const RunRecord& record) {
  std::vector<Bar> bars;
  double smallest = 0, largest = 0;
  const bool unseen = HasUnseen(record);
  const RunRecord unseenRun = unseen ? UnseenRun(record) : RunRecord();
  const std::vector<const RoutineRecord*> unseenRoutines = unseenRun.Routines();
  const std::vector<const RoutineRecord*> routines = record.Routines();
  for (size_t i = 0; i < routines.size(); ++i) {
    const RoutineFigures figures = DeriveFigures(record, *routines[i]);
    Widen(record, figures, smallest, largest);
    bars.push_back({routines[i], figures.cyclesPerByte, figures, std::nullopt});
    if (unseen && !unseenRoutines[i]->cyclesPerCall.empty()) {
      const RoutineFigures other = DeriveFigures(unseenRun, *unseenRoutines[i]);
      Widen(unseenRun, other, smallest, largest);
      bars.back().unseen = Mark{other.cyclesPerByte, other};
    }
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
              scale.logarithmic ? "time-stamp ticks per byte (logarithmic scale)"
                                : "time-stamp ticks per byte",
              "text-anchor=\"middle\" font-weight=\"bold\"");
  return svg;
}

// The value written after a mark: ticks per byte, the ceiling multiple with its interval, and
// why the row is unstable.
std::string ValueText(const RoutineRecord& routine, const Mark& mark) {
  std::string value = FormatFixed(mark.perByte, 4);
  if (const std::optional<double> multiple = mark.figures.ceilingMultiple) {
    value += "  (" + FormatFixed(multiple, 2) + "x ceiling";
    if (mark.figures.ceilingInterval && !routine.loadCeiling) {
      value += ", 95% " +
               RangeText(mark.figures.ceilingInterval->low, mark.figures.ceilingInterval->high, 2);
    }
    value += ")";
  }
  if (mark.figures.unstable)
    value += mark.figures.belowCeiling
                 ? "  unstable: below the ceiling"
                 : "  unstable: err " + FormatFixed(mark.figures.errPercent, 1) + "%";
  return value;
}

// One mark at height y of a lane `height` high: a bar from the axis's start, or on a logarithmic
// axis a dot; hollow for an unseen one. Its whiskers into svg; returns where its value may start.
double DrawMark(const RunRecord& record, const RoutineRecord& r, const Mark& m,
                const svg::Axis& scale, double y, double height, bool hollow, std::string& svg) {
  const auto x = [&](double value) { return scale.At(value); };
  const char* colour = r.loadCeiling  ? kCeilingColour
                       : r.contestant ? kContestantColour
                                      : kPeerColour;
  const std::string fill =
      hollow ? std::string("fill=\"#ffffff\" stroke=\"") + colour + "\" stroke-width=\"2\""
             : std::string("fill=\"") + colour + "\"";
  double width = x(*m.perByte) - kPlotLeft;
  std::string mark;
  if (scale.logarithmic) {
    // A faint dotted leader from the names to the dot, for the eye to follow the row.
    svg += Line(kPlotLeft, y, x(*m.perByte), y,
                "stroke=\"#c8c8c8\" stroke-width=\"1\" stroke-dasharray=\"1 3\"");
    // The routine's full label as the mark's tooltip.
    const double radius = height >= kBarHeight ? 6 : 5;
    mark = svg::Circle(x(*m.perByte), y, radius,
                       "class=\"dot\" " + fill +
                           (hollow ? std::string() : " stroke=\"#ffffff\" stroke-width=\"1\""),
                       r.label + (hollow ? " (unseen)" : ""));
    width += radius;  // the value starts after the dot
  } else {
    // A bar too short to see still gets a sliver, so every timed routine shows one.
    width = std::max(width, 1.5);
    svg += "<rect class=\"bar\" x=\"" + Number(kPlotLeft) + "\" y=\"" + Number(y - height / 2) +
           "\" width=\"" + Number(width) + "\" height=\"" + Number(height) + "\" " + fill +
           "><title>" + Escape(r.label + (hollow ? " (unseen)" : "")) + "</title></rect>\n";
  }
  // Whiskers: the 95% interval of the median ticks per call, in the bar's unit, with caps.
  double valueX = kPlotLeft + width;
  if (const std::optional<MedianInterval>& interval = m.figures.cyclesPerCall) {
    const double low = x(std::max(0.0, interval->low) / record.sampleSize);
    const double high = x(std::max(0.0, interval->high) / record.sampleSize);
    const std::string stroke = "class=\"whisker\" stroke=\"#222222\" stroke-width=\"1.5\"";
    svg += svg::Whisker(low, high, y, height >= kBarHeight ? 5 : 3.5, stroke);
    valueX = std::max(valueX, high);
  }
  svg += mark;  // over its whiskers
  return valueX;
}

// A value beside its mark, in red when unstable; a white outline under the glyphs keeps it
// readable where the ceiling line crosses it.
std::string Value(double x, double y, const std::string& text, bool unstable) {
  return Text(x + 6, y, text,
              std::string("class=\"value\" stroke=\"#ffffff\" stroke-width=\"4\" "
                          "stroke-linejoin=\"round\" paint-order=\"stroke\"") +
                  (unstable ? std::string(" fill=\"") + kUnstableColour + "\"" : std::string()));
}

// One routine's row at `top`: its name and its mark (or, with --unseen, its two marks, learned
// above unseen) into svg; their values into values, which go over the ceiling line.
void DrawRow(const RunRecord& record, const RunRecord& unseenRun, const Bar& bar,
             const svg::Axis& scale, double top, std::string& svg, std::string& values) {
  const RoutineRecord& r = *bar.routine;
  // The name level with the mark, or between the two marks.
  const double middle =
      (bar.unseen ? top + kLaneHeight / 2.0 + kLaneStep / 2.0 : top + kBarHeight / 2.0) + 4.5;
  const bool unstable = bar.figures.unstable || (bar.unseen && bar.unseen->figures.unstable);
  svg += Text(kPlotLeft - 10, middle, r.routine,
              unstable ? std::string("text-anchor=\"end\" fill=\"") + kUnstableColour + "\""
                       : std::string("text-anchor=\"end\""));
  if (!bar.perByte) {
    svg += Text(kPlotLeft + 6, middle,
                r.skipped.empty() ? "no figure: the sample is empty" : "not run: " + r.skipped,
                "fill=\"#777777\" font-style=\"italic\"");
    return;
  }
  const Mark learned = {bar.perByte, bar.figures};
  if (!bar.unseen) {
    const double x =
        DrawMark(record, r, learned, scale, top + kBarHeight / 2.0, kBarHeight, false, svg);
    values += Value(x, middle, ValueText(r, learned), bar.figures.unstable);
    return;
  }
  // Two lanes of kLaneHeight, the unseen one kLaneStep below the learned one.
  const double y = top + kLaneHeight / 2.0, below = y + kLaneStep;
  const double x = DrawMark(record, r, learned, scale, y, kLaneHeight, false, svg);
  const double other = DrawMark(unseenRun, r, *bar.unseen, scale, below, kLaneHeight, true, svg);
  values += Value(x, y + 4.5, ValueText(r, learned), bar.figures.unstable);
  values += Value(other, below + 4.5, "unseen " + ValueText(r, *bar.unseen),
                  bar.unseen->figures.unstable);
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
  if (HasUnseen(record)) {
    // The two marks of a row: filled above, hollow below.
    const int y = legendY + 20;
    const std::string hollow =
        std::string("fill=\"#ffffff\" stroke=\"") + kContestantColour + "\" stroke-width=\"2\"";
    svg += dots ? svg::Circle(kPlotLeft + 6, y - 4, 4.5,
                              std::string("fill=\"") + kContestantColour + "\"")
                : Rect(kPlotLeft, y - 9, 12, 9, std::string("fill=\"") + kContestantColour + "\"");
    svg += Text(kPlotLeft + 18, y,
                "learned: the sample counted " + std::to_string(record.callsPerMeasurement) +
                    " times a measurement");
    svg += dots ? svg::Circle(kPlotLeft + 406, y - 4, 4.5, hollow)
                : Rect(kPlotLeft + 400, y - 9, 12, 9, hollow);
    svg += Text(kPlotLeft + 418, y, "unseen: every call on a text not counted before");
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
  const int rowHeight = HasUnseen(record) ? kUnseenRowHeight : kRowHeight;
  const int axisY = kRowsTop + rows * rowHeight + 6;
  const int height = axisY + 86 + (HasUnseen(record) ? 20 : 0);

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
  const RunRecord unseenRun = HasUnseen(record) ? UnseenRun(record) : RunRecord();
  for (size_t i = 0; i < chart.bars.size(); ++i) {
    DrawRow(record, unseenRun, chart.bars[i], scale, kRowsTop + static_cast<double>(i) * rowHeight,
            svg, values);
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
