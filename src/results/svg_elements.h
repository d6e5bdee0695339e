// The SVG elements both charts are drawn with: text made safe for XML, and positioned text, lines
// and rectangles with coordinates to one decimal.
#pragma once

#include <string>

namespace svg {

// Text for an XML attribute or element: valid UTF-8 (the files say they are), the five characters
// XML reserves escaped, and control bytes (not allowed in XML 1.0) as blanks.
std::string Escape(const std::string& text);

// A coordinate or length, to one decimal.
std::string Number(double value);

std::string Text(double x, double y, const std::string& text, const std::string& attributes = "");
std::string Line(double x1, double y1, double x2, double y2, const std::string& attributes);
std::string Rect(double x, double y, double width, double height, const std::string& attributes);

}  // namespace svg
