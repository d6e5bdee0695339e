// The sweep's charts, drawn from the record's points and fits.
#include "export/sweep_svg.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "export/svg_elements.h"
#include "results/figures.h"
#include "results/sweep_figures.h"

namespace {

using svg::Axis;
using svg::Escape;
using svg::Line;
using svg::LinearSteps;
using svg::Number;
using svg::Rect;
using svg::Text;
using svg::Tick;
using svg::ValueAxis;

constexpr int kWidth = 1000;
constexpr int kMargin = 60;
constexpr int kPanelTop = 136, kPanelHeight = 230, kPanelGap = 50;
constexpr int kBarsTop = kPanelTop + kPanelHeight + 130, kBarsHeight = 220;

// One colour per routine, in order; the palette repeats past its end.
constexpr const char* kPalette[] = {"#3b6fb6", "#d9822b", "#2e9c5a", "#b23a48", "#7b5ea7",
                                    "#8c6d31", "#17becf", "#e377c2", "#7f7f7f", "#bcbd22"};
constexpr const char* kFixedColour = "#9fb7d9";
constexpr const char* kRandomColour = "#d9822b";

std::string Colour(uint32_t routine) {
  return kPalette[routine % (sizeof kPalette / sizeof kPalette[0])];
}

// One panel of the upper chart: cycles per byte against size at one mean line length.
std::string SizePanel(const SweepRecord& sweep, uint32_t mean, double left, double width,
                      double smallest, double largest) {
  const double top = kPanelTop, bottom = kPanelTop + kPanelHeight;
  const Axis x = {1024, 1048576, left, left + width, true};
  const Axis y = ValueAxis(smallest, largest, bottom, top);
  std::string svg;
  for (const Tick& tick : y.Ticks()) {
    svg += Line(left, y.At(tick.value), left + width, y.At(tick.value), "stroke=\"#e6e6e6\"");
    svg += Text(left - 4, y.At(tick.value) + 4, tick.label, "text-anchor=\"end\" font-size=\"11\"");
  }
  // The sizes every fourfold, which the sweep's sizes straddle.
  for (uint64_t tick = 1024; tick <= 1048576; tick *= 4) {
    svg += Line(x.At(tick), bottom, x.At(tick), bottom + 4, "stroke=\"#333333\"");
    svg +=
        Text(x.At(tick), bottom + 16, BytesText(tick), "text-anchor=\"middle\" font-size=\"11\"");
  }
  // The cache sizes inside the axis, as dotted vertical marks named at the top.
  for (const CacheRecord& c : sweep.caches) {
    if (c.bytes <= 1024 || c.bytes >= 1048576) continue;
    svg += Line(x.At(c.bytes), top, x.At(c.bytes), bottom,
                "class=\"cache\" stroke=\"#777777\" stroke-dasharray=\"2 3\"");
    svg += Text(x.At(c.bytes) + 3, top + 12, "L" + std::to_string(c.level),
                "fill=\"#555555\" font-size=\"11\"");
  }
  svg += Rect(left, top, width, kPanelHeight, "fill=\"none\" stroke=\"#333333\"");
  svg += Text(left + width / 2, top - 8, "lines of " + std::to_string(mean) + " bytes on average",
              "text-anchor=\"middle\" font-weight=\"bold\"");
  // One polyline per routine and shape, through the medians in size order.
  for (uint32_t r = 0; r < sweep.routines.size(); ++r) {
    for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom}) {
      std::vector<std::pair<uint32_t, double>> line;
      for (const SweepPoint& p : sweep.points) {
        const SweepText& t = sweep.texts[p.text];
        if (p.routine == r && t.shape == shape && t.meanLineLength == mean) {
          line.push_back({t.bytes, std::max(p.medianCycles, 0.0) / t.bytes});
        }
      }
      std::sort(line.begin(), line.end());
      std::string points;
      for (const auto& [bytes, perByte] : line) {
        points += Number(x.At(bytes)) + "," + Number(y.At(perByte)) + " ";
      }
      svg += "<polyline class=\"routine\" fill=\"none\" stroke=\"" + Colour(r) +
             "\" stroke-width=\"" + (shape == LineShape::kRandom ? "2" : "1.5") + "\"" +
             (shape == LineShape::kFixed ? " stroke-dasharray=\"5 3\"" : "") + " points=\"" +
             points + "\"><title>" + Escape(sweep.routines[r]) + ", " + LineShapeName(shape) +
             " lengths</title></polyline>\n";
    }
  }
  return svg;
}

// The lower chart: the fitted cost per line end, grouped by routine, then regime, fixed and
// random lengths side by side, each with its 95% interval as a whisker.
std::string LineEndBars(const SweepRecord& sweep) {
  const double left = kMargin + 10, width = kWidth - left - 20;
  const double top = kBarsTop, bottom = kBarsTop + kBarsHeight;
  double lowest = 0, highest = 0;
  for (const SweepFit& f : sweep.fits) {
    if (!f.fit) continue;
    lowest = std::min(lowest, f.fit->perLineEnd.value);
    highest = std::max(highest, f.fit->perLineEnd.value);
  }
  // The axis covers the estimates with a little room above; a whisker that runs past it is cut
  // at the edge.
  // Below zero it reaches just past the lowest estimate, not to a whole step: a cost per line end
  // near zero (contestant 1) need not take a fifth of the chart.
  const std::vector<double> steps =
      LinearSteps(lowest, highest > lowest ? highest * 1.1 : lowest + 1);
  const double step = steps.size() > 1 ? steps[1] - steps[0] : 1;
  const Axis y = {std::max(steps.front(), lowest - 0.1 * step), steps.back(), bottom, top, false};
  std::string svg;
  svg += Text(kMargin - 40, top - 30,
              "Fitted cost per line end (time-stamp ticks), by cache regime: fixed line lengths "
              "beside random ones, 95% intervals",
              "font-size=\"15\" font-weight=\"bold\"");
  for (const Tick& tick : y.Ticks()) {
    svg += Line(left, y.At(tick.value), left + width, y.At(tick.value),
                tick.value == 0 ? "stroke=\"#333333\"" : "stroke=\"#e6e6e6\"");
    svg += Text(left - 4, y.At(tick.value) + 4, tick.label, "text-anchor=\"end\" font-size=\"11\"");
  }
  const size_t routines = sweep.routines.size(),
               regimes = std::max<size_t>(sweep.regimes.size(), 1);
  const double group = width / routines;
  const double slot = (group - 16) / regimes;  // one regime: two bars
  const double bar = std::min(slot / 2 - 2, 22.0);
  for (const SweepFit& f : sweep.fits) {
    const double slotLeft = left + f.routine * group + 8 + f.regime * slot;
    const double x = slotLeft + slot / 2 + (f.shape == LineShape::kFixed ? -bar - 1 : 1);
    if (f.shape == LineShape::kFixed) {
      svg += Text(slotLeft + slot / 2, bottom + 14, sweep.regimes[f.regime].name,
                  "text-anchor=\"middle\" font-size=\"11\"");
    }
    if (!f.fit) continue;
    const Coefficient& c = f.fit->perLineEnd;
    const double zero = y.At(0), at = y.At(c.value);
    svg += "<rect class=\"lineEnd\" x=\"" + Number(x) + "\" y=\"" + Number(std::min(zero, at)) +
           "\" width=\"" + Number(bar) + "\" height=\"" + Number(std::abs(zero - at)) +
           "\" fill=\"" + (f.shape == LineShape::kFixed ? kFixedColour : kRandomColour) +
           "\"><title>" + Escape(sweep.routines[f.routine]) + ", " + sweep.regimes[f.regime].name +
           ", " + LineShapeName(f.shape) + ": " + FormatFixed(c.value, 2) + " (" +
           RangeText(c.low, c.high, 2) + ")</title></rect>\n";
    const double middle = x + bar / 2;
    svg += Line(middle, y.At(c.low), middle, y.At(c.high), "stroke=\"#333333\"");
    svg += Line(middle - 3, y.At(c.low), middle + 3, y.At(c.low), "stroke=\"#333333\"");
    svg += Line(middle - 3, y.At(c.high), middle + 3, y.At(c.high), "stroke=\"#333333\"");
  }
  for (size_t r = 0; r < routines; ++r) {
    svg += Text(left + (r + 0.5) * group, bottom + 32, sweep.routines[r],
                "text-anchor=\"middle\" font-weight=\"bold\" fill=\"" +
                    Colour(static_cast<uint32_t>(r)) + "\"");
  }
  svg += Rect(left, top, width, kBarsHeight, "fill=\"none\" stroke=\"#333333\"");
  const double legend = bottom + 56;
  svg += Rect(left, legend - 10, 12, 12, std::string("fill=\"") + kFixedColour + "\"");
  svg += Text(left + 18, legend, "lines all of one length");
  svg += Rect(left + 200, legend - 10, 12, 12, std::string("fill=\"") + kRandomColour + "\"");
  svg += Text(left + 218, legend, "random lengths, same means");
  return svg;
}

}  // namespace

std::string SweepSvg(const RunRecord& record) {
  const SweepRecord& sweep = *record.sweep;
  std::vector<uint32_t> means;
  double smallest = 0, largest = 0;
  for (const SweepPoint& p : sweep.points) {
    const SweepText& t = sweep.texts[p.text];
    if (std::find(means.begin(), means.end(), t.meanLineLength) == means.end()) {
      means.push_back(t.meanLineLength);
    }
    const double perByte = std::max(p.medianCycles, 0.0) / t.bytes;
    if (perByte > 0) smallest = smallest == 0 ? perByte : std::min(smallest, perByte);
    largest = std::max(largest, perByte);
  }
  std::sort(means.begin(), means.end());
  const int height = kBarsTop + kBarsHeight + 80;

  const std::string title = "How the cost grows: cycles per byte against text size";
  std::string svg = svg::Begin(kWidth, height, title);
  svg += Text(20, 28, title, "font-size=\"17\" font-weight=\"bold\"");
  svg += Text(20, 48,
              record.cpuLine + " - " + MedianOfRoundsText(record.repeat) + " of " +
                  std::to_string(record.callsPerMeasurement) + " calls - lower is faster",
              "fill=\"#555555\"");
  svg +=
      Text(20, 66, "Caches: " + CacheLevelsText(sweep.caches), "fill=\"#555555\" font-size=\"11\"");

  // The legend of the upper chart: one swatch per routine, and the two line styles.
  double legendX = 20;
  for (uint32_t r = 0; r < sweep.routines.size(); ++r) {
    svg += Line(legendX, 96, legendX + 18, 96, "stroke=\"" + Colour(r) + "\" stroke-width=\"3\"");
    svg += Text(legendX + 22, 100, sweep.routines[r], "font-size=\"11\"");
    legendX += 30 + 6.5 * sweep.routines[r].size();
  }
  svg += Line(legendX + 10, 96, legendX + 28, 96, "stroke=\"#333333\" stroke-width=\"2\"");
  svg += Text(legendX + 32, 100, "random", "font-size=\"11\"");
  svg += Line(legendX + 85, 96, legendX + 103, 96,
              "stroke=\"#333333\" stroke-width=\"1.5\" stroke-dasharray=\"5 3\"");
  svg += Text(legendX + 107, 100, "fixed", "font-size=\"11\"");

  if (!means.empty()) {
    const double panelWidth =
        (kWidth - 2.0 * kMargin - kPanelGap * (means.size() - 1)) / means.size();
    for (size_t i = 0; i < means.size(); ++i) {
      svg += SizePanel(sweep, means[i], kMargin + i * (panelWidth + kPanelGap), panelWidth,
                       smallest, largest);
    }
    const double middle = kPanelTop + kPanelHeight / 2.0;
    svg += "<text x=\"16\" y=\"" + Number(middle) + "\" transform=\"rotate(-90 16 " +
           Number(middle) + ")\" text-anchor=\"middle\">cycles per byte</text>\n";
    svg += Text(kWidth / 2.0, kPanelTop + kPanelHeight + 40,
                "text size (logarithmic scale); cycles per byte = median time-stamp ticks per "
                "call / bytes",
                "text-anchor=\"middle\"");
  }
  svg += LineEndBars(sweep);
  return svg + "</svg>\n";
}
