// The SVG elements both charts are drawn with: the document's start, text made safe for XML,
// positioned text, lines, rectangles, circles and whiskers with coordinates to one decimal, and
// value axes with their ticks.
#pragma once

#include <string>
#include <vector>

namespace svg {

// Text for an XML attribute or element: valid UTF-8 (the files say they are), the five characters
// XML reserves escaped, and control bytes (not allowed in XML 1.0) as blanks.
std::string Escape(const std::string& text);

// A coordinate or length, to one decimal.
std::string Number(double value);

std::string Text(double x, double y, const std::string& text, const std::string& attributes = "");
std::string Line(double x1, double y1, double x2, double y2, const std::string& attributes);
std::string Rect(double x, double y, double width, double height, const std::string& attributes);
// A circle of radius r at (cx, cy); with a title, that text (escaped) is its tooltip.
std::string Circle(double cx, double cy, double r, const std::string& attributes,
                   const std::string& title = "");
// An interval drawn across a row: a horizontal line from x1 to x2 at y, with an upright cap of
// half-height cap at each end that capLow or capHigh asks for (none where the interval runs past
// the axis and the line is cut there).
std::string Whisker(double x1, double x2, double y, double cap, const std::string& attributes,
                    bool capLow = true, bool capHigh = true);

// The document up to its first drawing: the XML declaration, the <svg> element of that size in
// the charts' font, the title as the file's <title>, and a white background. The caller closes
// the document with "</svg>\n".
std::string Begin(int width, int height, const std::string& title);

struct Tick {
  double value;
  std::string label;  // with the decimals that write it exactly
};

// A linear or logarithmic mapping of [low, high] onto [from, to] pixels (to < from for a vertical
// axis, whose values grow upwards). A value outside [low, high] lands on the nearer edge.
struct Axis {
  double low, high, from, to;
  bool logarithmic;

  double At(double value) const;
  // Linear: round steps (1, 2 or 5 times a power of ten), about five of them. Logarithmic: 1, 2
  // and 5 times each power of ten. Only the ticks inside [low, high].
  std::vector<Tick> Ticks() const;
};

// About five round steps from the last step at or below low to the first at or above high.
std::vector<double> LinearSteps(double low, double high);

// An axis for values from smallest to largest (both at least zero): linear from zero while they
// are of one order; when the largest is more than ten times the smallest (a byte loop beside
// vector code), logarithmic from the power of ten at or below the smallest to the first tick at
// or above the largest, so that the fast values stay readable and equal ratios are equal
// distances.
Axis ValueAxis(double smallest, double largest, double from, double to);

}  // namespace svg
