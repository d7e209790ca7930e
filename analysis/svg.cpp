/*
 * Builds an SVG document as text, each call appending one element, ended by a newline, to the
 * string in an Svg. Numbers are printed with two decimals, and string attributes pass through
 * xml_text so that quotes and angle brackets in them become entities. A picture starts with
 * start_svg, which writes the root tag, the style sheet of text classes and a white ground, and
 * ends with finish_svg, which closes the root; every start_group needs its end_group before that.
 * page_x and page_y carry data values into a plot's frame, with y flipped so that larger values
 * sit higher.
 */
#include "analysis/svg.h"

#include <cstdio>

#include "analysis/palette.h"
#include "model/well_formed_text.h"

namespace raylume {
namespace {

// Every coordinate to a hundredth of a pixel: finer than any screen shows.
// The room holds the longest a double can print that way (DBL_MAX is 309
// digits before the point).
void add_number(std::string& out, double value) {
  char text[320];
  const int length = std::snprintf(text, sizeof text, "%.2f", value);
  // snprintf gives a negative count when it fails; then nothing is added, and the attribute's
  // quotes enclose no number.
  if (length > 0) out.append(text, static_cast<std::size_t>(length));
}

void add_attribute(std::string& out, std::string_view name, double value) {
  out += ' ';
  out += name;
  out += "=\"";
  add_number(out, value);
  out += '"';
}

// The value is escaped, so a quote in a colour, class or id cannot close the attribute early.
void add_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += xml_text(value);
  out += '"';
}

// A field is written only when it differs from Paint's default: an empty colour, a width of zero
// or below, or an opacity of exactly 1 is left out, so that the paint of a group around the
// element applies. {.fill = "red"} writes just fill="red".
void add_paint(std::string& out, const Paint& paint) {
  if (!paint.fill.empty()) add_attribute(out, "fill", paint.fill);
  if (paint.fill_opacity != 1.0) add_attribute(out, "fill-opacity", paint.fill_opacity);
  if (!paint.stroke.empty()) add_attribute(out, "stroke", paint.stroke);
  if (paint.stroke_width > 0.0) add_attribute(out, "stroke-width", paint.stroke_width);
  if (paint.stroke_opacity != 1.0) add_attribute(out, "stroke-opacity", paint.stroke_opacity);
  if (!paint.dash.empty()) add_attribute(out, "stroke-dasharray", paint.dash);
}

void add_points(std::string& out, std::span<const Point> points) {
  out += " points=\"";
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ' ';
    add_number(out, points[i].x);
    out += ',';
    add_number(out, points[i].y);
  }
  out += '"';
}

}  // namespace

Svg start_svg(double width, double height) {
  Svg svg;
  svg.text = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  // The same width and height go into a viewBox from 0,0, so one user unit is one pixel and every
  // coordinate given to the functions below is in page pixels.
  add_attribute(svg.text, "width", width);
  add_attribute(svg.text, "height", height);
  svg.text += " viewBox=\"0 0 ";
  add_number(svg.text, width);
  svg.text += ' ';
  add_number(svg.text, height);
  svg.text +=
      "\" font-family=\"Helvetica, Arial, sans-serif\">\n"
      "<style>.grid{stroke:#e3e3e3;stroke-width:1}.tick{font-size:11px;fill:#444}"
      ".label{font-size:13px;fill:#222}.title{font-size:19px;font-weight:bold;fill:#111}"
      ".subtitle{font-size:13px;fill:#555}.title2{font-size:14px;font-weight:bold;fill:#222}"
      ".legend{font-size:12px;fill:#222}.note{font-size:11px;fill:#555}</style>\n";
  // Drawn first, so every element added later paints over this ground.
  add_rect(svg, {0, 0, width, height}, {.fill = colour::white});
  return svg;
}

// Takes the Svg by value and moves its text out; a caller that passes it with std::move copies no
// part of the document.
std::string finish_svg(Svg svg) {
  svg.text += "</svg>\n";
  return std::move(svg.text);
}

// Each character of well_formed_text's result is copied, and the five XML-special ones become
// entities: text it leaves as it is, such as a<b & "c", becomes a&lt;b &amp; &quot;c&quot;.
// Escaping both kinds of quote lets one function serve element text and attribute values alike.
std::string xml_text(std::string_view text) {
  std::string out;
  for (const char c : well_formed_text(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void add_rect(Svg& svg, const Box& box, const Paint& paint) {
  svg.text += "<rect";
  add_attribute(svg.text, "x", box.left);
  add_attribute(svg.text, "y", box.top);
  add_attribute(svg.text, "width", box.width);
  add_attribute(svg.text, "height", box.height);
  add_paint(svg.text, paint);
  svg.text += "/>\n";
}

void add_circle(Svg& svg, Point centre, double radius, const Paint& paint) {
  svg.text += "<circle";
  add_attribute(svg.text, "cx", centre.x);
  add_attribute(svg.text, "cy", centre.y);
  add_attribute(svg.text, "r", radius);
  add_paint(svg.text, paint);
  svg.text += "/>\n";
}

void add_line(Svg& svg, Point from, Point to, const Paint& paint) {
  svg.text += "<line";
  add_attribute(svg.text, "x1", from.x);
  add_attribute(svg.text, "y1", from.y);
  add_attribute(svg.text, "x2", to.x);
  add_attribute(svg.text, "y2", to.y);
  add_paint(svg.text, paint);
  svg.text += "/>\n";
}

void add_polyline(Svg& svg, std::span<const Point> points, const Paint& paint) {
  svg.text += "<polyline";
  add_paint(svg.text, paint);
  add_points(svg.text, points);
  svg.text += "/>\n";
}

void add_polygon(Svg& svg, std::span<const Point> points, const Paint& paint) {
  svg.text += "<polygon";
  add_paint(svg.text, paint);
  add_points(svg.text, points);
  svg.text += "/>\n";
}

void add_text(Svg& svg, Point at, std::string_view text, const TextStyle& style) {
  svg.text += "<text";
  add_attribute(svg.text, "x", at.x);
  add_attribute(svg.text, "y", at.y);
  add_attribute(svg.text, "class", style.css_class);
  if (style.anchor == Anchor::middle) svg.text += " text-anchor=\"middle\"";
  if (style.anchor == Anchor::end) svg.text += " text-anchor=\"end\"";
  // A colour of the text's own, as a style: the class's colour in the style
  // sheet would win over a fill attribute.
  if (!style.fill.empty()) add_attribute(svg.text, "style", "fill:" + std::string(style.fill));
  if (style.bold) svg.text += " font-weight=\"bold\"";
  // The rotation turns about the anchor point itself, so add_axes' y title at -90 degrees stays
  // where it was placed and reads upwards.
  if (style.rotate_deg != 0.0) {
    svg.text += " transform=\"rotate(";
    add_number(svg.text, style.rotate_deg);
    svg.text += ' ';
    add_number(svg.text, at.x);
    svg.text += ' ';
    add_number(svg.text, at.y);
    svg.text += ")\"";
  }
  svg.text += '>';
  svg.text += xml_text(text);
  svg.text += "</text>\n";
}

// A named clip must match an id written by add_clip_path; an empty clip_id writes no clip-path.
void start_group(Svg& svg, const Paint& paint, std::string_view clip_id) {
  svg.text += "<g";
  add_paint(svg.text, paint);
  if (!clip_id.empty()) add_attribute(svg.text, "clip-path", "url(#" + std::string(clip_id) + ")");
  svg.text += ">\n";
}

void end_group(Svg& svg) { svg.text += "</g>\n"; }

void add_clip_path(Svg& svg, std::string_view id, const Box& box) {
  svg.text += "<clipPath";
  add_attribute(svg.text, "id", id);
  svg.text += '>';
  svg.text += "<rect";
  add_attribute(svg.text, "x", box.left);
  add_attribute(svg.text, "y", box.top);
  add_attribute(svg.text, "width", box.width);
  add_attribute(svg.text, "height", box.height);
  svg.text += "/></clipPath>\n";
}

double page_x(const Plot& plot, double x) {
  // A linear map of the axis span onto the frame, with x.lo at its left edge and x.hi at its
  // right; the span must not be zero. With left 100, width 400 and an axis from 0 to 10, the value
  // 2.5 gives 100 + 0.25 * 400 = 200.
  return plot.frame.left + (x - plot.x.lo) / (plot.x.hi - plot.x.lo) * plot.frame.width;
}

double page_y(const Plot& plot, double y) {
  // Page y grows downwards, so the value is measured up from the frame's bottom edge: with top 50,
  // height 300 and an axis from 0 to 1, the value 0.25 gives 50 + 300 - 75 = 275.
  return plot.frame.top + plot.frame.height - (y - plot.y.lo) / (plot.y.hi - plot.y.lo) * plot.frame.height;
}

Point page_point(const Plot& plot, double x, double y) { return {page_x(plot, x), page_y(plot, y)}; }

void add_frame(Svg& svg, const Box& frame) {
  add_rect(svg, frame, {.fill = colour::ground, .stroke = colour::frame});
}

void add_axes(Svg& svg, const Plot& plot, std::string_view x_title, std::string_view y_title) {
  const Box& f = plot.frame;
  add_frame(svg, f);
  const Ticks x_ticks = ticks_between(plot.x.lo, plot.x.hi);
  for (const double v : x_ticks.values) {
    const double x = page_x(plot, v);
    svg.text += "<line class=\"grid\"";
    add_attribute(svg.text, "x1", x);
    add_attribute(svg.text, "y1", f.top);
    add_attribute(svg.text, "x2", x);
    add_attribute(svg.text, "y2", f.top + f.height);
    svg.text += "/>\n";
    // Labels sit 16 px under the frame, centred on their grid line.
    add_text(svg, {x, f.top + f.height + 16}, tick_label(v, x_ticks.step), {"tick", Anchor::middle});
  }
  const Ticks y_ticks = ticks_between(plot.y.lo, plot.y.hi);
  for (const double v : y_ticks.values) {
    const double y = page_y(plot, v);
    svg.text += "<line class=\"grid\"";
    add_attribute(svg.text, "x1", f.left);
    add_attribute(svg.text, "y1", y);
    add_attribute(svg.text, "x2", f.left + f.width);
    add_attribute(svg.text, "y2", y);
    svg.text += "/>\n";
    // These labels end 6 px left of the frame and drop 4 px to sit level with their line.
    add_text(svg, {f.left - 6, y + 4}, tick_label(v, y_ticks.step), {"tick", Anchor::end});
  }
  add_text(svg, {f.left + f.width / 2, f.top + f.height + 38}, x_title, {"label", Anchor::middle});
  add_text(svg, {f.left - 52, f.top + f.height / 2}, y_title, {"label", Anchor::middle, {}, -90.0});
}

void add_panel_title(Svg& svg, const Box& frame, std::string_view title) {
  add_text(svg, {frame.left, frame.top - 12}, title, {"title2"});
}

}  // namespace raylume
