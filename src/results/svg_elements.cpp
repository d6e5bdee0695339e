// The SVG elements both charts are drawn with.
#include "results/svg_elements.h"

#include "results/figures.h"
#include "results/utf8_text.h"

namespace svg {

// Builds SVG fragments as strings: Text, Line and Rect each return one finished element with its
// line end and pass their coordinates through Number, and Text puts its content through Escape.
std::string Escape(const std::string& text) {
  std::string out;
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
      // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be -61, below 0x20,
      // and turn into a blank. Tabs and line ends do become blanks.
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

std::string Text(double x, double y, const std::string& text, const std::string& attributes) {
  // The attributes go in as they are, so the caller must pass well-formed XML with its values
  // already escaped.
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

}  // namespace svg
