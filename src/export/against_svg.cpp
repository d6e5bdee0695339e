// The --against chart, drawn from the comparison's rows: the change is the ratio of the two
// builds' geometric means of process medians (or, under 3 processes a side, the shift of their
// rounds), so its dot and whiskers sit on a percent axis shared by every routine, whatever each
// one's own cost; the builds' own figures are written beside it.
#include "export/against_svg.h"

#include <algorithm>
#include <cmath>

#include "export/svg_elements.h"
#include "results/figures.h"

namespace {

using svg::Text;

constexpr int kWidth = 1180;
constexpr int kPlotLeft = 230, kPlotWidth = 420;
constexpr int kRowsTop = 120, kRowHeight = 30;

// Okabe-Ito's blue and vermillion, and a grey: told apart in every colour vision, and the verdict
// is also written in each row.
const char* VerdictColour(Verdict v) {
  switch (v) {
    case Verdict::kFaster:
      return "#0072b2";
    case Verdict::kSlower:
      return "#d55e00";
    default:
      return "#7a7a7a";
  }
}

// The percent axis: symmetric around zero, past the widest interval and at least +-5%.
svg::Axis ChangeAxis(const Comparison& c) {
  double widest = 5;
  for (const ComparisonRow& row : c.rows) {
    if (row.shift) widest = std::max({widest, std::abs(row.shift->low), std::abs(row.shift->high)});
  }
  const double end = svg::LinearSteps(0, widest * 1.1).back();
  return {-end, end, kPlotLeft, kPlotLeft + kPlotWidth, false};
}

std::string FigureText(const ComparisonRow& row, double value) {
  return row.multiples ? FormatFixed(value, 3) + "x" : FormatFixed(value, 2) + " kc";
}

// What was measured: the processes of each build, the rounds in each, and which figure.
std::string Subtitle(const RunRecord& record, const Comparison& c) {
  return std::to_string(c.oldProcesses) + " processes of this build and " +
         std::to_string(c.newProcesses) + " of the other, alternating, " +
         std::to_string(record.repeat) + (record.repeat == 1 ? " round" : " rounds") + " of " +
         std::to_string(record.callsPerMeasurement) + " calls in each; " +
         (c.processLevel ? "each build's figure: the geometric mean of its process medians"
                         : "each build's figure: the median of its rounds");
}

std::string Row(const ComparisonRow& row, const svg::Axis& x, double top) {
  const double y = top + kRowHeight / 2.0;
  const char* colour = VerdictColour(row.verdict);
  std::string svg = Text(kPlotLeft - 10, y + 4, row.name, "text-anchor=\"end\"");
  std::string change = "no interval: too few rounds or processes";
  if (row.shift) {
    svg += svg::Whisker(x.At(row.shift->low), x.At(row.shift->high), y, 5,
                        "class=\"whisker\" stroke=\"#222222\" stroke-width=\"1.5\"");
    svg += svg::Circle(x.At(row.shift->percent), y, 6,
                       std::string("class=\"change\" fill=\"") + colour + "\"",
                       row.name + ": " + FormatSignedPercent(row.shift->percent));
    change = FormatSignedPercent(row.shift->percent) + " (95% " +
             FormatSignedPercent(row.shift->low) + " to " + FormatSignedPercent(row.shift->high) +
             ")";
  }
  const std::string verdict = row.verdict == Verdict::kNoVerdict ? "" : VerdictText(row.verdict);
  svg += Text(kPlotLeft + kPlotWidth + 12, y + 4,
              FigureText(row, row.oldMedian) + " -> " + FigureText(row, row.newMedian) + ", " +
                  change + (verdict.empty() ? "" : ", " + verdict),
              std::string("class=\"value\" fill=\"") + colour + "\"");
  return svg;
}

}  // namespace

std::string AgainstSvg(const RunRecord& record, const Comparison& c) {
  const std::string title = "This build against " + c.path + ": the change per routine";
  const svg::Axis x = ChangeAxis(c);
  const int axisY = kRowsTop + static_cast<int>(c.rows.size()) * kRowHeight + 6;
  const int height = axisY + 110;
  std::string svg = svg::Begin(kWidth, height, title);
  svg += Text(20, 30, title, "font-size=\"17\" font-weight=\"bold\"");
  svg += Text(20, 52, record.cpuLine + " - " + Subtitle(record, c), "fill=\"#555555\"");
  svg += Text(20, 72,
              "this build " + c.oldVersion + ", the other " + c.newVersion +
                  (c.compilerDiffers ? "; the compilers differ" : "") +
                  (c.counterFlagsDiffer ? "; the counters' flags differ" : ""),
              "fill=\"#555555\" font-size=\"12\"");
  svg += Text(kPlotLeft + kPlotWidth + 12, kRowsTop - 12,
              "this build -> the other (x: multiple of the load ceiling, kc: kilocycles per call), "
              "change, verdict",
              "font-weight=\"bold\" font-size=\"12\"");
  for (const svg::Tick& tick : x.Ticks()) {
    svg += svg::Line(x.At(tick.value), kRowsTop - 4, x.At(tick.value), axisY,
                     tick.value == 0 ? "stroke=\"#333333\"" : "stroke=\"#e3e3e3\"");
    svg += Text(x.At(tick.value), axisY + 18, (tick.value > 0 ? "+" : "") + tick.label + "%",
                "text-anchor=\"middle\"");
  }
  for (size_t i = 0; i < c.rows.size(); ++i)
    svg += Row(c.rows[i], x, kRowsTop + i * 1.0 * kRowHeight);
  svg += Text(kPlotLeft + kPlotWidth / 2.0, axisY + 40,
              "change from this build to the other (left of zero: the other is faster)",
              "text-anchor=\"middle\" font-weight=\"bold\"");
  const std::string whiskers =
      c.processLevel ? "whiskers: 95% interval of the change between processes (Welch's t on the "
                       "logarithms of the process medians)"
                     : "whiskers: 95% interval of the shift between the rounds (Hodges-Lehmann); "
                       "no verdict under 3 processes a side";
  svg += Text(20, axisY + 66, whiskers, "font-size=\"12\"");
  double legendX = 20;
  for (const Verdict v : {Verdict::kFaster, Verdict::kSlower, Verdict::kNoChange}) {
    svg +=
        svg::Circle(legendX + 6, axisY + 86, 6, std::string("fill=\"") + VerdictColour(v) + "\"");
    svg += Text(legendX + 16, axisY + 90, VerdictText(v), "font-size=\"12\"");
    legendX += 110;
  }
  svg += Text(legendX, axisY + 90,
              "(faster or slower: the interval excludes zero and the change is over 2%)",
              "font-size=\"12\"");
  return svg + "</svg>\n";
}
