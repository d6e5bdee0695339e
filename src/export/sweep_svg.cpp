// The sweep's charts, drawn from the record's points and fits. A colour always names a routine
// and nothing else; the line shapes are told apart by a line style (above) and a marker (below).
// Everything that grows with the routine count (the legend, the rows of the lower chart) flows
// onto more lines instead of running together.
#include "export/sweep_svg.h"

#include <algorithm>
#include <cmath>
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
using svg::Whisker;

constexpr int kWidth = 1100;
constexpr int kMargin = 60;
constexpr int kPanelHeight = 230, kPanelGap = 50;
constexpr int kRowHeight = 26;  // one routine in the lower chart

// One colour per routine, in order: Okabe and Ito's palette for colour-blind readers (its yellow
// left out, too pale on white), then Paul Tol's muted one, 16 in all, as many as a sweep with
// every peer has routines and two more; the palette repeats past its end. The upper chart's line
// style and the lower charts' marker tell the line shapes apart whatever the colour.
constexpr const char* kPalette[] = {
    "#0072b2", "#e69f00", "#009e73", "#cc79a7", "#56b4e9", "#d55e00", "#000000", "#332288",
    "#117733", "#882255", "#44aa99", "#999933", "#aa4499", "#ddcc77", "#88ccee", "#cc6677"};
constexpr const char* kInk = "#333333";    // axes, and the legend's line styles and markers
constexpr const char* kMuted = "#555555";  // what stands in for a figure that is not drawn
// A white outline under a label's glyphs, so that it reads where a line crosses it.
constexpr const char* kHalo =
    " stroke=\"#ffffff\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\"";

std::string Colour(uint32_t routine) {
  return kPalette[routine % (sizeof kPalette / sizeof kPalette[0])];
}

// The width a text takes at a font size, a little generous: DejaVu Sans averages under 0.6 em.
double TextWidth(const std::string& text, double fontSize) {
  return 0.62 * fontSize * static_cast<double>(text.size());
}

// The power of two at or below (down) or at or above (up) bytes.
uint64_t PowerOfTwo(uint64_t bytes, bool up) {
  uint64_t p = 1;
  while (p * 2 <= bytes) p *= 2;
  return up && p < bytes ? p * 2 : p;
}

// The upper chart's line style of a line shape: solid for random lengths, dashed for fixed ones,
// dash-dotted for lengths drawn from real files.
std::string ShapeStroke(LineShape shape) {
  switch (shape) {
    case LineShape::kFixed:
      return "stroke-width=\"1.5\" stroke-dasharray=\"5 3\"";
    case LineShape::kReal:
      return "stroke-width=\"2\" stroke-dasharray=\"9 3 2 3\"";
    default:
      return "stroke-width=\"2\"";
  }
}

// The legend of both charts: one swatch per routine, flowing onto as many lines as it needs, then
// the three line styles of the upper chart. Returns its lowest y.
double Legend(const SweepRecord& sweep, double top, std::string& svg) {
  double x = 20, y = top;
  for (uint32_t r = 0; r < sweep.routines.size(); ++r) {
    const double width = 26 + TextWidth(sweep.routines[r], 11) + 18;
    if (x + width > kWidth - 20 && x > 20) x = 20, y += 18;
    svg += Line(x, y - 4, x + 20, y - 4, "stroke=\"" + Colour(r) + "\" stroke-width=\"3\"");
    svg += Text(x + 26, y, sweep.routines[r], "font-size=\"11\"");
    x += width;
  }
  y += 20;
  svg += Text(20, y, "Above, the line shapes:", "font-size=\"11\" fill=\"#555555\"");
  const std::string ink = std::string("stroke=\"") + kInk + "\" ";
  svg += Line(160, y - 4, 190, y - 4, ink + ShapeStroke(LineShape::kRandom));
  svg += Text(196, y, "random lengths", "font-size=\"11\"");
  svg += Line(300, y - 4, 330, y - 4, ink + ShapeStroke(LineShape::kFixed));
  svg += Text(336, y, "fixed lengths (every line of one length)", "font-size=\"11\"");
  const bool real = std::any_of(sweep.texts.begin(), sweep.texts.end(),
                                [](const SweepText& t) { return t.shape == LineShape::kReal; });
  if (real) {
    svg += Line(590, y - 4, 620, y - 4, ink + ShapeStroke(LineShape::kReal));
    svg += Text(626, y, "real lengths (drawn from real files' line lengths)", "font-size=\"11\"");
  }
  return y;
}

// The size axis: from the power of two at or below the smallest text to the one at or above the
// largest, so that a cache level at the largest size is inside it.
struct SizeRange {
  uint64_t low, high;
};
SizeRange SizesOf(const SweepRecord& sweep) {
  uint64_t smallest = UINT64_MAX, largest = 0;
  for (const SweepText& t : sweep.texts) {
    smallest = std::min<uint64_t>(smallest, t.bytes);
    largest = std::max<uint64_t>(largest, t.bytes);
  }
  if (largest == 0) return {1024, 1048576};
  const SizeRange range = {PowerOfTwo(smallest, false), PowerOfTwo(largest, true)};
  return range.high > range.low ? range : SizeRange{range.low, range.low * 2};
}

// One panel of the upper chart: ticks per byte against size at one mean line length.
std::string SizePanel(const SweepRecord& sweep, uint32_t mean, double left, double width,
                      double top, double smallest, double largest) {
  const double bottom = top + kPanelHeight;
  const SizeRange sizes = SizesOf(sweep);
  const Axis x = {static_cast<double>(sizes.low), static_cast<double>(sizes.high), left,
                  left + width, true};
  const Axis y = ValueAxis(smallest, largest, bottom, top);
  std::string svg;
  for (const Tick& tick : y.Ticks()) {
    svg += Line(left, y.At(tick.value), left + width, y.At(tick.value), "stroke=\"#e6e6e6\"");
    svg += Text(left - 4, y.At(tick.value) + 4, tick.label, "text-anchor=\"end\" font-size=\"11\"");
  }
  // The sizes every fourfold from the lowest, or every 16-fold when that would crowd the axis.
  const uint64_t step = sizes.high / sizes.low > 4096 ? 16 : 4;
  for (uint64_t tick = sizes.low; tick <= sizes.high; tick *= step) {
    svg += Line(x.At(tick), bottom, x.At(tick), bottom + 4, std::string("stroke=\"") + kInk + "\"");
    svg +=
        Text(x.At(tick), bottom + 16, BytesText(tick), "text-anchor=\"middle\" font-size=\"11\"");
  }
  // Every cache level inside the axis, its right end included, as a dotted vertical mark.
  std::string labels;
  for (const CacheRecord& c : sweep.caches) {
    if (c.bytes <= sizes.low || c.bytes > sizes.high) continue;
    const double at = x.At(static_cast<double>(c.bytes));
    svg += Line(at, top, at, bottom, "class=\"cache\" stroke=\"#777777\" stroke-dasharray=\"2 3\"");
    // Named at the top (on the mark's left when it stands at the right end), drawn after the
    // lines with a halo, so that a line passing there does not hide it.
    const bool atEnd = at > left + width - 24;
    labels += Text(atEnd ? at - 3 : at + 3, top + 12, "L" + std::to_string(c.level),
                   std::string("class=\"cacheLabel\" fill=\"#333333\" font-size=\"11\" "
                               "font-weight=\"bold\"") +
                       kHalo + (atEnd ? " text-anchor=\"end\"" : ""));
  }
  svg += Rect(left, top, width, kPanelHeight, "fill=\"none\" stroke=\"#333333\"");
  svg += Text(left + width / 2, top - 8, "lines of " + std::to_string(mean) + " bytes on average",
              "text-anchor=\"middle\" font-weight=\"bold\"");
  // One polyline per routine and shape measured at this mean, through the medians in size order.
  for (uint32_t r = 0; r < sweep.routines.size(); ++r) {
    for (const LineShape shape : {LineShape::kFixed, LineShape::kRandom, LineShape::kReal}) {
      std::vector<std::pair<uint32_t, double>> line;
      for (const SweepPoint& p : sweep.points) {
        const SweepText& t = sweep.texts[p.text];
        if (p.routine == r && t.shape == shape && t.meanLineLength == mean) {
          line.push_back({t.bytes, std::max(p.medianCycles, 0.0) / t.bytes});
        }
      }
      if (line.empty()) continue;
      std::sort(line.begin(), line.end());
      std::string points;
      for (const auto& [bytes, perByte] : line) {
        points += Number(x.At(bytes)) + "," + Number(y.At(perByte)) + " ";
      }
      svg += "<polyline class=\"routine\" fill=\"none\" stroke=\"" + Colour(r) + "\" " +
             ShapeStroke(shape) + " points=\"" + points + "\"><title>" + Escape(sweep.routines[r]) +
             ", " + LineShapeName(shape) + " lengths</title></polyline>\n";
    }
  }
  return svg + labels;
}

// The marker of a line shape in the lower chart: a filled dot for fixed lengths, a ring for random
// ones, in the routine's colour.
std::string Marker(double x, double y, const std::string& colour, LineShape shape,
                   const std::string& title, const char* cls = "lineEnd") {
  const bool fixed = shape == LineShape::kFixed;
  return svg::Circle(x, y, 4.5,
                     "class=\"" + std::string(cls) + "\" fill=\"" +
                         (fixed ? colour : std::string("#ffffff")) + "\" stroke=\"" + colour +
                         "\" stroke-width=\"" + (fixed ? "1" : "2") + "\"",
                     title);
}

// The arrowhead at an axis' end (at x) where a whisker runs on past it: pointing right past the
// top, left past zero.
std::string PastTheAxis(double x, double y, bool right) {
  const double tip = right ? x + 1 : x - 1, back = right ? x - 5 : x + 5;
  return "<polygon class=\"pastAxis\" points=\"" + Number(tip) + "," + Number(y) + " " +
         Number(back) + "," + Number(y - 4) + " " + Number(back) + "," + Number(y + 4) +
         "\" fill=\"" + kInk + "\"/>\n";
}

// The small grey text that stands where a figure is not drawn, with the figure as its tooltip.
std::string StandIn(double x, double y, const std::string& text, const char* cls,
                    const std::string& title) {
  return "<text class=\"" + std::string(cls) + "\" x=\"" + Number(x) + "\" y=\"" + Number(y) +
         "\" font-size=\"11\" font-weight=\"bold\" fill=\"" + kMuted + "\"><title>" +
         Escape(title) + "</title>" + Escape(text) + "</text>\n";
}

// One of the lower charts, of one fitted cost: a row per routine and a column per cache regime,
// on one linear axis from zero, each line shape a marker with its 95% interval as a whisker. A
// cost fitted below zero is no cost: it is not drawn, and "<0" stands in its place.
struct CostChart {
  std::string title;  // above the chart
  std::string axis;   // under its axes
  const Coefficient& (*cost)(const CostFit&);
  // The classes of its row names, markers and stand-ins, so that a reader (or a test) can tell
  // one chart's elements from the other's.
  const char *rowName, *marker, *belowZero, *noFit;
};
// Where a lower chart's parts go: the routines' names on the left, then one panel per regime, all
// on one axis from zero to past the largest cost fitted.
struct CostLayout {
  double left;     // the first panel's left edge, past the longest name
  double width;    // of one panel
  double axisEnd;  // the axis' top value
  double rowsTop, bottom;
  static constexpr double kGap = 24;  // between panels

  double PanelLeft(size_t regime) const {
    return left + static_cast<double>(regime) * (width + kGap);
  }
  Axis PanelAxis(size_t regime) const {
    return {0, axisEnd, PanelLeft(regime), PanelLeft(regime) + width, false};
  }
};
CostLayout LayOutCosts(const SweepRecord& sweep, const CostChart& chart, double top) {
  double names = 120;
  for (const std::string& name : sweep.routines) names = std::max(names, TextWidth(name, 12) + 30);
  const double left = 20 + names;
  const size_t regimes = std::max<size_t>(sweep.regimes.size(), 1);
  const double width = (kWidth - left - 20 - CostLayout::kGap * (regimes - 1)) / regimes;
  double highest = 0;
  for (const SweepFit& f : sweep.fits) {
    if (f.fit) highest = std::max(highest, chart.cost(*f.fit).value);
  }
  const double axisEnd = LinearSteps(0, highest > 0 ? highest * 1.05 : 1).back();
  const double rowsTop = top + 30;
  return {left, width, axisEnd, rowsTop,
          rowsTop + kRowHeight * static_cast<double>(sweep.routines.size())};
}

// A row per routine: its colour and name, and a pale band under every other row, for the eye to
// follow a routine across the regimes.
std::string RoutineRows(const SweepRecord& sweep, const CostChart& chart, const CostLayout& at) {
  std::string svg;
  for (size_t r = 0; r < sweep.routines.size(); ++r) {
    const double rowTop = at.rowsTop + kRowHeight * static_cast<double>(r);
    if (r % 2 == 1) svg += Rect(20, rowTop, kWidth - 40, kRowHeight, "fill=\"#f4f4f4\"");
    const double middle = rowTop + kRowHeight / 2.0;
    svg += svg::Circle(26, middle, 4, "fill=\"" + Colour(static_cast<uint32_t>(r)) + "\"");
    svg += Text(36, middle + 4, sweep.routines[r],
                "class=\"" + std::string(chart.rowName) + "\" font-size=\"12\"");
  }
  return svg;
}

// A panel per regime: its name and sizes above, its grid and tick values, its frame.
std::string RegimePanels(const SweepRecord& sweep, const CostLayout& at) {
  std::string svg;
  const size_t regimes = std::max<size_t>(sweep.regimes.size(), 1);
  for (size_t g = 0; g < regimes; ++g) {
    const double panelLeft = at.PanelLeft(g);
    const Axis x = at.PanelAxis(g);
    if (g < sweep.regimes.size()) {
      const SweepRegime& regime = sweep.regimes[g];
      svg += Text(panelLeft + at.width / 2, at.rowsTop - 8,
                  regime.name + " (" + BytesText(regime.fromBytes) + " to " +
                      BytesText(regime.toBytes) + ")",
                  "text-anchor=\"middle\" font-weight=\"bold\" font-size=\"12\"");
    }
    for (const Tick& tick : x.Ticks()) {
      svg += Line(x.At(tick.value), at.rowsTop, x.At(tick.value), at.bottom,
                  tick.value == 0 ? "stroke=\"#333333\"" : "stroke=\"#dddddd\"");
      svg += Text(x.At(tick.value), at.bottom + 15, tick.label,
                  "text-anchor=\"middle\" font-size=\"11\"");
    }
    svg += Rect(panelLeft, at.rowsTop, at.width, at.bottom - at.rowsTop,
                "fill=\"none\" stroke=\"#333333\"");
  }
  return svg;
}

// One fit's cost in its routine's row and its regime's panel: the marker of its line shape with
// its interval as a whisker, or the stand-in of a cost below zero or of no fit.
std::string FittedCost(const SweepRecord& sweep, const CostChart& chart, const CostLayout& at,
                       const SweepFit& f) {
  const double panelLeft = at.PanelLeft(f.regime);
  const Axis x = at.PanelAxis(f.regime);
  const bool fixed = f.shape == LineShape::kFixed;
  const double y = at.rowsTop + kRowHeight * (f.routine + 0.5) + (fixed ? -5 : 5);
  const std::string what = sweep.routines[f.routine] + ", " + sweep.regimes[f.regime].name + ", " +
                           LineShapeName(f.shape) + " lengths";
  if (!f.fit) return StandIn(panelLeft + 3, y + 3, "no fit", chart.noFit, what + ": " + f.refusal);
  const Coefficient& c = chart.cost(*f.fit);
  const std::string title =
      what + ": " + FormatFixed(c.value, 2) + " (95% " + RangeText(c.low, c.high, 2) + ")";
  if (c.value < 0) return StandIn(panelLeft + 3, y + 3, "<0", chart.belowZero, title);
  // The whisker, cut at the axis' ends: a cap where the interval ends inside it, an arrow where
  // it runs on past an end.
  const std::string stroke = std::string("stroke=\"") + kInk + "\" stroke-width=\"1\"";
  const bool lowInside = c.low > 0 && c.low < at.axisEnd;
  const bool highInside = c.high > 0 && c.high < at.axisEnd;
  std::string svg = svg::Whisker(x.At(c.low), x.At(c.high), y, 3, stroke, lowInside, highInside);
  if (c.low <= 0) svg += PastTheAxis(x.At(0), y, false);
  if (c.high >= at.axisEnd) svg += PastTheAxis(x.At(at.axisEnd), y, true);
  return svg + Marker(x.At(c.value), y, Colour(f.routine), f.shape, title, chart.marker);
}

// The whole of one lower chart, its title at top - 24; its lowest y in bottomY.
std::string CostRows(const SweepRecord& sweep, const CostChart& chart, double top,
                     double& bottomY) {
  const CostLayout at = LayOutCosts(sweep, chart, top);
  std::string svg = Text(20, top - 24, chart.title, "font-size=\"15\" font-weight=\"bold\"");
  svg += RoutineRows(sweep, chart, at);
  svg += RegimePanels(sweep, at);
  for (const SweepFit& f : sweep.fits) svg += FittedCost(sweep, chart, at, f);
  svg += Text(at.left + (kWidth - at.left - 20) / 2, at.bottom + 34, chart.axis,
              "text-anchor=\"middle\"");
  bottomY = at.bottom + 34;
  return svg;
}

// The legend of the lower charts' markers and stand-ins, at y = legend; height is then the
// whole chart's, the legend included.
std::string MarkerLegend(double legend, int& height) {
  std::string svg;
  svg += Marker(26, legend - 4, kInk, LineShape::kFixed, "fixed lengths", "legend");
  svg += Text(36, legend, "lines all of one length", "font-size=\"11\"");
  svg += Marker(196, legend - 4, kInk, LineShape::kRandom, "random lengths", "legend");
  svg += Text(206, legend, "random lengths, same means", "font-size=\"11\"");
  svg += Whisker(386, 410, legend - 4, 3, std::string("stroke=\"") + kInk + "\"", true, false);
  svg += PastTheAxis(410, legend - 4, true);
  svg += Text(422, legend, "whisker: 95% interval; an arrow where it runs past the axis",
              "font-size=\"11\"");
  const double second = legend + 20;
  const std::string standIn =
      std::string("font-size=\"11\" font-weight=\"bold\" fill=\"") + kMuted + "\"";
  svg += Text(20, second, "<0", standIn);
  svg += Text(40, second, "a cost fitted below zero (noise, not a cost): not drawn",
              "font-size=\"11\"");
  svg += Text(386, second, "no fit", standIn);
  svg +=
      Text(424, second, "the points could not be fitted (the JSON says why)", "font-size=\"11\"");
  height = static_cast<int>(second + 24);
  return svg;
}

// The upper chart's panels, one per mean line length, and the range of ticks per byte that their
// common axis spans (the smallest above zero).
struct SizePanels {
  std::vector<uint32_t> means;  // ascending
  double smallest = 0, largest = 0;
};
SizePanels SizePanelsOf(const SweepRecord& sweep) {
  SizePanels panels;
  for (const SweepPoint& p : sweep.points) {
    const SweepText& t = sweep.texts[p.text];
    if (t.shape == LineShape::kHoldout) continue;  // no panel of its own: it has no one mean
    if (std::find(panels.means.begin(), panels.means.end(), t.meanLineLength) ==
        panels.means.end()) {
      panels.means.push_back(t.meanLineLength);
    }
    const double perByte = std::max(p.medianCycles, 0.0) / t.bytes;
    if (perByte > 0)
      panels.smallest = panels.smallest == 0 ? perByte : std::min(panels.smallest, perByte);
    panels.largest = std::max(panels.largest, perByte);
  }
  std::sort(panels.means.begin(), panels.means.end());
  return panels;
}

// The chart's title, the run it comes from and the cache levels.
std::string Heading(const RunRecord& record, const std::string& title) {
  std::string svg = Text(20, 28, title, "font-size=\"17\" font-weight=\"bold\"");
  svg += Text(20, 48,
              record.cpuLine + " - " + MedianOfRoundsText(record.repeat) + " of " +
                  std::to_string(record.callsPerMeasurement) +
                  " calls (fewer, within the time budget, past the sample's capacity) - lower is "
                  "faster",
              "fill=\"#555555\"");
  svg += Text(20, 66, "Caches: " + CacheLevelsText(record.sweep->caches),
              "fill=\"#555555\" font-size=\"11\"");
  return svg;
}

// The upper chart: its panels side by side from panelTop, with the axes' names.
std::string UpperChart(const SweepRecord& sweep, double panelTop) {
  const SizePanels panels = SizePanelsOf(sweep);
  if (panels.means.empty()) return "";
  const size_t n = panels.means.size();
  const double panelWidth = (kWidth - 2.0 * kMargin - kPanelGap * (n - 1)) / n;
  std::string svg;
  for (size_t i = 0; i < n; ++i) {
    svg += SizePanel(sweep, panels.means[i], kMargin + i * (panelWidth + kPanelGap), panelWidth,
                     panelTop, panels.smallest, panels.largest);
  }
  const double middle = panelTop + kPanelHeight / 2.0;
  svg += "<text x=\"16\" y=\"" + Number(middle) + "\" transform=\"rotate(-90 16 " + Number(middle) +
         ")\" text-anchor=\"middle\">ticks per byte</text>\n";
  svg += Text(kWidth / 2.0, panelTop + kPanelHeight + 40,
              "text size (logarithmic scale); ticks per byte = median time-stamp ticks per call "
              "/ bytes",
              "text-anchor=\"middle\"");
  return svg;
}

// The lower charts, one per fitted cost, from top down; next is the y where one more would begin.
std::string LowerCharts(const SweepRecord& sweep, double top, double& next) {
  const CostChart charts[] = {
      {"Fitted cost per line end (time-stamp ticks), by cache regime, with 95% intervals",
       "ticks per line end: the cost of one more CR LF at the same size",
       [](const CostFit& f) -> const Coefficient& { return f.perLineEnd; }, "rowName", "lineEnd",
       "belowZero", "noFit"},
      {"Fitted cost per " + std::to_string(kLineEndBlockBytes) +
           "-byte block holding a line end (time-stamp ticks), by cache regime",
       "ticks per block with a line end: the cost of one more block that a walk enters",
       [](const CostFit& f) -> const Coefficient& { return f.perBlock; }, "blockRowName", "block",
       "blockBelowZero", "blockNoFit"},
  };
  std::string svg;
  for (const CostChart& chart : charts) {
    double bottom = 0;
    svg += CostRows(sweep, chart, top, bottom);
    top = bottom + 70;
  }
  next = top;
  return svg;
}

}  // namespace

std::string SweepSvg(const RunRecord& record) {
  const SweepRecord& sweep = *record.sweep;
  const std::string title = "How the cost grows: time-stamp ticks per byte against text size";
  std::string body = Heading(record, title);
  const double panelTop = Legend(sweep, 94, body) + 40;
  body += UpperChart(sweep, panelTop);
  double top = 0;
  body += LowerCharts(sweep, panelTop + kPanelHeight + 96, top);
  int height = 0;
  body += MarkerLegend(top - 46, height);
  return svg::Begin(kWidth, height, title) + body + "</svg>\n";
}
