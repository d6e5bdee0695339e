// The --against chart, drawn from the comparison's rows: the change (between pairs, between the
// builds' processes, or under 3 processes a side the shift of their rounds) as a dot with
// whiskers on a percent axis shared by every routine, whatever each one's own cost; the builds'
// figures are written beside it, as the comparison gives them (FiguresText says which).
#include "export/against_svg.h"

#include <algorithm>
#include <cmath>

#include "export/svg_elements.h"
#include "results/figures.h"
#include "results/verdict.h"

namespace {

using svg::Text;

constexpr int kWidth = 1280;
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

// A dot's paint: filled in the verdict's colour, or a grey ring where the verdict is can't tell,
// so that it differs from no change by its shape too.
std::string DotPaint(Verdict v) {
  if (v == Verdict::kCantTell) return "fill=\"#ffffff\" stroke=\"#7a7a7a\" stroke-width=\"2\"";
  return std::string("fill=\"") + VerdictColour(v) + "\"";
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

// What was measured: the processes (or pairs) of each build, the rounds in each, and which figure.
std::string Subtitle(const RunRecord& record, const Comparison& c) {
  const std::string rounds = std::to_string(record.repeat) +
                             (record.repeat == 1 ? " round" : " rounds") + " of " +
                             std::to_string(record.callsPerMeasurement) + " calls";
  switch (c.basis) {
    case ComparisonBasis::kPairs:
      return std::to_string(c.baseProcesses) + " pairs of both builds, live side by side, " +
             rounds + " a child";
    case ComparisonBasis::kProcesses:
    case ComparisonBasis::kInvocations:
      return std::to_string(c.baseProcesses) + " processes of this build and " +
             std::to_string(c.changedProcesses) + " of the other, alternating, " + rounds +
             " in each";
    case ComparisonBasis::kRounds:
      break;
  }
  return std::to_string(c.baseProcesses) + " and " + std::to_string(c.changedProcesses) +
         " processes, " + rounds + " in each";
}

// What the whiskers are, by what the change was taken over.
std::string WhiskerText(const Comparison& c) {
  switch (c.basis) {
    case ComparisonBasis::kPairs:
      return "whiskers: 95% interval of the change between pairs";
    case ComparisonBasis::kProcesses:
    case ComparisonBasis::kInvocations:
      return "whiskers: 95% interval of the change between processes (Welch's t on the "
             "logarithms of the process medians)";
    case ComparisonBasis::kRounds:
      break;
  }
  return "whiskers: 95% interval of the shift between the rounds (Hodges-Lehmann); no verdict "
         "from the rounds of so few processes";
}

std::string Row(const ComparisonRow& row, const svg::Axis& x, double top) {
  const double y = top + kRowHeight / 2.0;
  const char* colour = VerdictColour(row.verdict);
  std::string svg = Text(kPlotLeft - 10, y + 4, row.name, "text-anchor=\"end\"");
  std::string change = "no interval: too few rounds or processes";
  if (row.shift) {
    svg += svg::Whisker(x.At(row.shift->low), x.At(row.shift->high), y, 5,
                        "class=\"whisker\" stroke=\"#222222\" stroke-width=\"1.5\"");
    svg += svg::Circle(x.At(row.shift->percent), y, 6, "class=\"change\" " + DotPaint(row.verdict),
                       row.name + ": " + FormatSignedPercent(row.shift->percent));
    change = FormatSignedPercent(row.shift->percent) + " (95% " +
             FormatSignedPercent(row.shift->low) + " to " + FormatSignedPercent(row.shift->high) +
             ")";
  }
  std::string verdict = VerdictWord(row.verdict);
  if (row.moreToDecide) verdict += ": about " + std::to_string(*row.moreToDecide) + " more a side";
  svg += Text(kPlotLeft + kPlotWidth + 12, y + 4,
              FigureText(row, row.base) + " -> " + FigureText(row, row.changed) + ", " + change +
                  ", " + verdict,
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
              "this build " + c.baseVersion + ", the other " + c.changedVersion +
                  (c.compilerDiffers ? "; the compilers differ" : "") +
                  (c.counterFlagsDiffer ? "; the counters' flags differ" : ""),
              "fill=\"#555555\" font-size=\"12\"");
  svg += Text(20, 90, FiguresText(c), "fill=\"#555555\" font-size=\"12\"");
  svg += Text(kPlotLeft + kPlotWidth + 12, kRowsTop - 12,
              "this build -> the other (x: of the load ceiling, kc: kilocycles per call), "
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
  const std::string whiskers = WhiskerText(c);
  svg += Text(20, axisY + 66, whiskers, "font-size=\"12\"");
  double legendX = 20;
  for (const Verdict v :
       {Verdict::kFaster, Verdict::kSlower, Verdict::kNoChange, Verdict::kCantTell}) {
    svg += svg::Circle(legendX + 6, axisY + 86, 6, DotPaint(v));
    svg += Text(legendX + 16, axisY + 90, VerdictWord(v), "font-size=\"12\"");
    legendX += 110;
  }
  svg += Text(legendX, axisY + 90,
              "(faster or slower: the interval excludes zero and the change is beyond " +
                  FormatFixed(c.thresholdPercent, 0) + "%; no change: all of it within)",
              "font-size=\"12\"");
  return svg + "</svg>\n";
}
