#pragma once

#include <span>
#include <string>
#include <string_view>

#include "analysis/ticks.h"

namespace raylume {

// The words every raylume picture is written in. A picture is built by
// adding elements to an Svg in drawing order; every text goes through
// add_text, which escapes it, so that no file name, title or design name can
// break the document or carry markup.

struct Svg {
  std::string text;
};

// A place on the page, in pixels from the top left.
struct Point {
  double x;
  double y;
};

struct Box {
  double left;
  double top;
  double width;
  double height;
};

// How a shape is painted; an empty colour or a zero width is left out (SVG's
// defaults then apply, or those of the group around it).
struct Paint {
  std::string_view fill = {};
  std::string_view stroke = {};
  double stroke_width = 0.0;
  std::string_view dash = {};  // stroke-dasharray, e.g. "7 4"
  double fill_opacity = 1.0;
  double stroke_opacity = 1.0;
};

enum class Anchor { start, middle, end };

// A text's look: one of the style sheet's classes ("title", "subtitle",
// "title2", "label", "legend", "note", "tick"), where it is anchored, and
// optionally a colour and a rotation about its anchor.
struct TextStyle {
  std::string_view css_class;
  Anchor anchor = Anchor::start;
  std::string_view fill = {};
  double rotate_deg = 0.0;
  bool bold = false;
};

// The document's start: its size, the style sheet of the text classes and a
// white ground; and its end.
Svg start_svg(double width, double height);
std::string finish_svg(Svg svg);

// Text as XML character data or an attribute value: well_formed_text, with
// &, <, >, " and ' as entities.
std::string xml_text(std::string_view text);

void add_rect(Svg& svg, const Box& box, const Paint& paint);
void add_circle(Svg& svg, Point centre, double radius, const Paint& paint);
void add_line(Svg& svg, Point from, Point to, const Paint& paint);
void add_polyline(Svg& svg, std::span<const Point> points, const Paint& paint);
void add_polygon(Svg& svg, std::span<const Point> points, const Paint& paint);
void add_text(Svg& svg, Point at, std::string_view text, const TextStyle& style);

// A group whose paint its elements inherit, clipped to a clip path when one
// is named; every group started is ended.
void start_group(Svg& svg, const Paint& paint, std::string_view clip_id = {});
void end_group(Svg& svg);
void add_clip_path(Svg& svg, std::string_view id, const Box& box);

// A plot: a frame on the page and the data spans it shows, x to the right
// and y upwards.
struct Plot {
  Box frame;
  Axis x;
  Axis y;
};

double page_x(const Plot& plot, double x);
double page_y(const Plot& plot, double y);
Point page_point(const Plot& plot, double x, double y);

// The frame's ground and border.
void add_frame(Svg& svg, const Box& frame);

// The frame with a grid line and a label at every tick of both axes, and the
// axes' titles below and to the left.
void add_axes(Svg& svg, const Plot& plot, std::string_view x_title, std::string_view y_title);

// A panel's bold title above its frame.
void add_panel_title(Svg& svg, const Box& frame, std::string_view title);

}  // namespace raylume
