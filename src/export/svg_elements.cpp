// The SVG elements both charts are drawn with.
#include "export/svg_elements.h"

#include <algorithm>
#include <cmath>

#include "export/utf8_text.h"
#include "results/figures.h"

namespace svg {

std::string Escape(const std::string& text) {
  std::string out;
  // ValidUtf8 runs before the loop, so the text can be taken byte by byte: every byte of a
  // multi-byte character is 0x80 or above and matches none of the cases. The cast to unsigned char
  // in the default branch matters for the same bytes, which would be negative where char is signed
  // and so turn into blanks.
  for (char c : ValidUtf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Control bytes are not allowed in XML 1.0 at all; a blank keeps the text readable.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

std::string Number(double value) {
  return FormatFixed(value, 1);
}

// The text is escaped here, so callers pass it raw; escaping it beforehand would show "&amp;" to
// the reader. The attributes go in as they stand and must already be well-formed XML.
std::string Text(double x, double y, const std::string& text, const std::string& attributes) {
  return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\"" +
         (attributes.empty() ? "" : " " + attributes) + ">" + Escape(text) + "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& attributes) {
  return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) +
         "\" y2=\"" + Number(y2) + "\" " + attributes + "/>\n";
}

std::string Rect(double x, double y, double width, double height, const std::string& attributes) {
  return "<rect x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" width=\"" + Number(width) +
         "\" height=\"" + Number(height) + "\" " + attributes + "/>\n";
}

std::string Circle(double cx, double cy, double r, const std::string& attributes,
                   const std::string& title) {
  // Left without its closing bracket, because the title decides whether the element closes itself
  // or holds a <title> child.
  const std::string start = "<circle cx=\"" + Number(cx) + "\" cy=\"" + Number(cy) + "\" r=\"" +
                            Number(r) + "\" " + attributes;
  return title.empty() ? start + "/>\n"
                       : start + "><title>" + Escape(title) + "</title></circle>\n";
}

std::string Whisker(double x1, double x2, double y, double cap, const std::string& attributes,
                    bool capLow, bool capHigh) {
  std::string svg = Line(x1, y, x2, y, attributes);
  if (capLow) svg += Line(x1, y - cap, x1, y + cap, attributes);
  if (capHigh) svg += Line(x2, y - cap, x2, y + cap, attributes);
  return svg;
}

// The viewBox repeats width and height, so one unit of a coordinate is one pixel at the document's
// own size. The white rectangle comes first because later elements paint over earlier ones.
std::string Begin(int width, int height, const std::string& title) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
         "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"13\">\n" + "<title>" +
         Escape(title) + "</title>\n" + Rect(0, 0, width, height, "fill=\"#ffffff\"");
}

namespace {

// Decimals enough to write a tick of 1, 2 or 5 times a power of ten exactly; the 1e-9 keeps
// log10(0.1) = -0.99999... from asking for a digit too many.
int DecimalsOf(double tick) {
  // For 0.05 the logarithm is about -1.3 and its floor -2, so two decimals; for 20 the result
  // would be -1 and is raised to 0. The tick must be above zero.
  return std::max(0, -static_cast<int>(std::floor(std::log10(tick) + 1e-9)));
}

constexpr double kSlack = 1e-9;  // relative: a step sum that lands a hair past an end still counts

}  // namespace

double Axis::At(double value) const {
  // A value below low is raised to it first, so a zero never reaches the logarithm. On a
  // logarithmic axis from 0.1 to 10 the value 1 has the share log(10) / log(100) = 0.5. Both forms
  // need high above low, and the logarithmic one low above zero.
  const double share = logarithmic ? std::log(std::max(value, low) / low) / std::log(high / low)
                                   : (value - low) / (high - low);
  return from + std::clamp(share, 0.0, 1.0) * (to - from);
}

std::vector<Tick> Axis::Ticks() const {
  std::vector<Tick> ticks;
  const auto inside = [&](double v) {
    return v >= low - std::abs(low) * kSlack && v <= high + std::abs(high) * kSlack;
  };
  if (logarithmic) {
    // Starts at low itself, so the ticks are round only when low is a power of ten, as ValueAxis
    // makes it. From 0.1 to 2 this gives 0.1, 0.2, 0.5, 1 and 2; the 5 of the last decade is
    // dropped by inside.
    for (double decade = low; decade <= high * (1 + kSlack); decade *= 10) {
      for (const double m : {1.0, 2.0, 5.0}) {
        if (inside(decade * m))
          ticks.push_back({decade * m, FormatFixed(decade * m, DecimalsOf(decade * m))});
      }
    }
    return ticks;
  }
  const std::vector<double> steps = LinearSteps(low, high);
  // Every tick of a linear axis with its step's decimals, so that 0.5 stands beside 1.0.
  const int decimals = steps.size() > 1 ? DecimalsOf(steps[1] - steps[0]) : 2;
  for (const double v : steps) {
    if (inside(v)) ticks.push_back({v, FormatFixed(v, decimals)});
  }
  return ticks;
}

// Needs high above low. For 0 to 0.9 the rough step is 0.18 and the power 0.1, which is too small,
// so the step becomes 0.2 and the result runs from 0 to 1.0.
std::vector<double> LinearSteps(double low, double high) {
  const double rough = (high - low) / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (const double m : {2.0, 5.0, 10.0}) {
    if (step >= rough) break;
    step = power * m;
  }
  std::vector<double> steps;
  // The slack keeps an end that already lies on a step from moving a whole step outwards through
  // rounding. Each value is k * step, not a running sum, so errors do not add up.
  const double first = std::floor(low / step + kSlack), last = std::ceil(high / step - kSlack);
  for (double k = first; k <= last; ++k) steps.push_back(k * step);
  return steps;
}

Axis ValueAxis(double smallest, double largest, double from, double to) {
  if (!(largest > 0)) largest = 1;
  // A smallest of zero also ends up here, as a logarithmic axis cannot start from it. With 0.2 and
  // 1.5 the axis is linear and ends at 1.5.
  if (!(smallest > 0) || largest <= 10 * smallest) {
    return {0, LinearSteps(0, largest).back(), from, to, false};
  }
  Axis axis = {std::pow(10.0, std::floor(std::log10(smallest))), 0, from, to, true};
  // A high of zero means that no end has been found yet; the inner break leaves one decade and the
  // outer condition then stops the search. With 0.05 and 1.5 the axis starts at 0.01 and ends at
  // 2.
  for (double decade = axis.low; axis.high == 0; decade *= 10) {
    for (const double m : {1.0, 2.0, 5.0}) {
      if (decade * m >= largest * (1 - kSlack)) {
        axis.high = decade * m;
        break;
      }
    }
  }
  return axis;
}

}  // namespace svg
