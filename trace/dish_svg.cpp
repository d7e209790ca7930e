/*
 * Draws a segmented primary as an SVG map of angles seen from the focus. dish_svg lifts each
 * facet's outline onto its built sphere with on_facet, projects it with seen_from, and sizes a
 * square plot to the widest angle reached, the outer rim included. Each facet is filled by
 * colour_at with its tilt error as a fraction of a rounded top value, which add_scale draws as the
 * bar beside the map, and add_rim dashes the annulus's edges on the design surface. Design.facets
 * is dereferenced without a check, so it must be set.
 */
#include "trace/dish_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "analysis/palette.h"
#include "analysis/svg.h"
#include "analysis/ticks.h"
#include "model/printable_text.h"
#include "model/ray.h"
#include "model/units.h"

namespace raylume {
namespace {

constexpr double kWidth = 940;
constexpr double kHeight = 900;
constexpr Box kMap{90, 110, 700, 700};
constexpr Box kBar{830, 140, 20, 560};
constexpr int kBarSlices = 112;
constexpr int kPointsPerEdge = 4;        // a hexagon's edges, bent by the perspective, in a few steps
constexpr int kPointsOnARim = 48;        // a round facet's rim
constexpr int kPointsOnARing = 180;      // the primary's rims
constexpr double kSmallestLabelPx = 22;  // a facet narrower than this gets no number

// Viridis, from no error to the most: even steps of lightness, read alike
// by most colour-blind readers and in grey.
constexpr std::array<std::array<double, 3>, 9> kScale = {{{68, 1, 84},
                                                          {71, 45, 123},
                                                          {59, 82, 139},
                                                          {44, 114, 142},
                                                          {33, 145, 140},
                                                          {40, 174, 128},
                                                          {94, 201, 98},
                                                          {173, 220, 48},
                                                          {253, 231, 37}}};
// Above this fraction of the scale a fill is light, and its number dark.
constexpr double kLightFills = 0.6;

// The colour of a fraction 0 to 1 of the scale.
std::string colour_at(double fraction) {
  // Spreads the fraction over the nine stops, 0 to 8, and interpolates between the stop below and
  // the next: fraction 0.3 gives at 2.4, low 2, t 0.4.
  const double at = std::clamp(fraction, 0.0, 1.0) * static_cast<double>(kScale.size() - 1);
  // Capping low at the second-to-last stop lets fraction 1 (at = 8) use stops 7 and 8 with t = 1
  // rather than read past the table.
  const auto low = std::min(static_cast<std::size_t>(at), kScale.size() - 2);
  const double t = at - static_cast<double>(low);
  const auto channel = [&](std::size_t c) {
    return static_cast<int>(std::lround(kScale[low][c] + t * (kScale[low + 1][c] - kScale[low][c])));
  };
  char text[16];
  // The stops lie within 0 to 255, so each channel needs two hex digits, and 16 bytes hold the
  // seven characters and the terminator.
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(0), channel(1), channel(2));
  return text;
}

// Where a point lies seen from the focus: its angle from the axis (degrees)
// in the direction of its azimuth, as x and y of the map.
PointXY seen_from(const Vec3& focus, const Vec3& point) {
  // atan2(across, -v.z) is the angle from the downward axis: 0 straight below the focus, and 45
  // degrees for a point 1 m out and 1 m below. Scaling by v.x/across and v.y/across keeps the
  // azimuth.
  const Vec3 v = point - focus;
  const double across = std::hypot(v.x, v.y);
  // A point on the axis has no azimuth; it goes to the centre, and the division by across is
  // avoided.
  if (across == 0.0) return {0.0, 0.0};
  const double angle_deg = std::atan2(across, -v.z) / kDegreesToRadians;
  return {angle_deg * v.x / across, angle_deg * v.y / across};
}

// The facet's surface over a point of its outline.
Vec3 on_facet(const FacetMirror& facet, double x, double y) {
  const Vec3& c = facet.sphere_center_m;
  const double r = facet.sphere_radius_m;
  const double dx = x - c.x;
  const double dy = y - c.y;
  // The lower cap of the facet's sphere, as in FacetMirror; clamping at zero puts a point beyond
  // the sphere's reach at the centre's height instead of giving NaN.
  return {x, y, c.z - std::sqrt(std::max(0.0, r * r - dx * dx - dy * dy))};
}

// Samples an outline in the plane: a round facet at 48 even angles on radius size/2, a hexagon at
// 4 points along each edge from one corner towards the next, so the edges bend once projected.
// Each edge's end is the next edge's start and is not repeated.
std::vector<PointXY> outline_points(const FacetOutline& outline) {
  std::vector<PointXY> points;
  if (outline.shape == FacetShape::round) {
    for (int i = 0; i < kPointsOnARim; ++i) {
      const double a = 2.0 * kPi * i / kPointsOnARim;
      points.push_back({outline.center_x_m + outline.size_m / 2.0 * std::cos(a),
                        outline.center_y_m + outline.size_m / 2.0 * std::sin(a)});
    }
    return points;
  }
  const auto corners = hexagon_corners(outline);
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const PointXY& a = corners[k];
    const PointXY& b = corners[(k + 1) % corners.size()];
    for (int i = 0; i < kPointsPerEdge; ++i) {
      const double t = static_cast<double>(i) / kPointsPerEdge;
      points.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
  }
  return points;
}

// The angle between the facet's normal as built and as aimed.
double tilt_error_deg(const FacetMirror& facet) {
  const Vec3& a = facet.designed_normal;
  const Vec3& b = facet.built_normal;
  // atan2 of the cross product's length and the dot product keeps small angles accurate, where
  // acos of a dot near 1 would lose digits.
  return std::atan2(length(cross(a, b)), dot(a, b)) / kDegreesToRadians;
}

// A rim of the dish surface at radius r, seen from the focus, dashed.
void add_rim(Svg& svg, const Plot& map, const Vec3& focus, const DishSurface& surface, double r) {
  // 180 points on the circle of radius r, at the design surface's height rather than any facet's,
  // drawn as a closed dashed polygon.
  std::vector<Point> points;
  for (int i = 0; i < kPointsOnARing; ++i) {
    const double a = 2.0 * kPi * i / kPointsOnARing;
    const PointXY p = seen_from(focus, {r * std::cos(a), r * std::sin(a), dish_height(surface, r)});
    points.push_back(page_point(map, p.x, p.y));
  }
  add_polygon(svg, points, {.fill = "none", .stroke = colour::note, .stroke_width = 1.0, .dash = "6 4"});
}

std::string number_text(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The focal-length sigma is shown as a percent and the position sigma in millimetres; the wide
// roughness part appears only when some reflections follow it.
std::string errors_caption(const std::optional<FacetErrors>& errors) {
  if (!errors) return "a perfect dish: no errors";
  std::string text = "seed " + std::to_string(errors->seed) + ": tilt \u03c3 " +
                     number_text("%g", errors->tilt_sigma_deg) + "\u00b0 per axis, focal length \u03c3 " +
                     number_text("%g", 100.0 * errors->focal_length_sigma_fraction) + "%, position \u03c3 " +
                     number_text("%g", 1000.0 * errors->position_sigma_m) + " mm, roughness \u03c3 " +
                     number_text("%g", errors->roughness_sigma_deg) + "\u00b0";
  if (errors->roughness_wide_fraction > 0.0) {
    text += " (" + number_text("%g", 100.0 * errors->roughness_wide_fraction) + "% at " +
            number_text("%g", errors->roughness_wide_sigma_deg) + "\u00b0)";
  }
  return text;
}

// The scale of tilt errors beside the map, from none to `top`.
void add_scale(Svg& svg, double top) {
  add_text(svg, {kBar.left - 10, kBar.top - 16}, "tilt error", {"label"});
  // Also catches NaN: with no tilt error, one square of the lowest colour labelled none stands in
  // for the bar.
  if (!(top > 0.0)) {
    add_rect(svg, {kBar.left, kBar.top, kBar.width, kBar.width}, {.fill = colour_at(0.0), .stroke = colour::frame});
    add_text(svg, {kBar.left + kBar.width + 8, kBar.top + 15}, "none", {"legend"});
    return;
  }
  // The slices stack from the bottom up, each filled with the colour at its middle, so the bar's
  // top is the scale's top.
  const double slice = kBar.height / kBarSlices;
  for (int i = 0; i < kBarSlices; ++i) {
    // Each slice a hair taller than its step, so that no seam shows.
    add_rect(svg, {kBar.left, kBar.top + kBar.height - (i + 1) * slice, kBar.width, slice + 0.5},
             {.fill = colour_at((i + 0.5) / kBarSlices)});
  }
  add_rect(svg, kBar, {.fill = "none", .stroke = colour::frame});
  const Ticks ticks = ticks_between(0.0, top);
  for (const double v : ticks.values) {
    // Tick v sits v / top of the bar's height up from its bottom.
    const double y = kBar.top + kBar.height * (1.0 - v / top);
    add_line(svg, {kBar.left + kBar.width, y}, {kBar.left + kBar.width + 5, y}, {.stroke = colour::frame});
    add_text(svg, {kBar.left + kBar.width + 8, y + 4}, tick_label(v, ticks.step) + "\u00b0", {"tick"});
  }
}

}  // namespace

// Mirror area over the annulus area pi(outer² - inner²): outer 2 m and inner 0.5 m give 11.78 m²,
// so 9 m² of facets fill 0.764.
double fill_factor(const Design& design) {
  const double outer = design.primary.outer_radius_m;
  const double inner = design.primary.inner_radius_m;
  return mirror_area_m2(design.facets->dish) / (kPi * (outer * outer - inner * inner));
}

std::string dish_svg(const Design& design) {
  const FacetedPrimary& faceted = *design.facets;
  const Dish& dish = faceted.dish;
  const Vec3 focus = dish_focus(faceted.surface);

  // Every facet's outline seen from the focus, and how far out they reach.
  const double outer = design.primary.outer_radius_m;
  // Starting from the outer rim's angle keeps the whole annulus on the map even where facets fall
  // short of it.
  double extent_deg = seen_from(focus, {outer, 0.0, dish_height(faceted.surface, outer)}).x;
  double most_tilt_deg = 0.0;
  std::vector<std::vector<PointXY>> outlines;
  for (const FacetMirror& facet : dish.facets) {
    std::vector<PointXY> seen;
    for (const PointXY& p : outline_points(facet.outline)) {
      seen.push_back(seen_from(focus, on_facet(facet, p.x, p.y)));
      // The largest |x| or |y| of any projected point sets the half width of a square map.
      extent_deg = std::max({extent_deg, std::fabs(seen.back().x), std::fabs(seen.back().y)});
    }
    outlines.push_back(std::move(seen));
    most_tilt_deg = std::max(most_tilt_deg, tilt_error_deg(facet));
  }
  const double step = nice_step(extent_deg, 5);
  // A 4% margin, rounded up to whole steps: an extent of 11 degrees with a step of 2 gives 11.44,
  // so a half width of 12.
  const double half = std::ceil(extent_deg * 1.04 / step) * step;
  const Plot map{kMap, {-half, half}, {-half, half}};
  const double tilt_step = nice_step(most_tilt_deg, 5);
  // Rounded up to whole steps; it is left at 0 when the step is not positive, and both add_scale
  // and the fill fraction read 0 as no scale.
  const double scale_top = tilt_step > 0.0 ? std::ceil(most_tilt_deg / tilt_step) * tilt_step : 0.0;

  Svg svg = start_svg(kWidth, kHeight);
  add_text(svg, {40, 36}, printable(design.name) + ": the dish seen from its focus", {"title"});
  add_text(svg, {40, 62},
           std::to_string(dish.facets.size()) + " facets, mirror area " + number_text("%.4g", mirror_area_m2(dish)) +
               " m\u00b2, fill factor " + number_text("%.3g", fill_factor(design)) + "; " +
               std::string(kDishKindWords[static_cast<std::size_t>(faceted.surface.kind)]) +
               "-based, f = " + number_text("%g", faceted.surface.focal_length_m) + " m",
           {"subtitle"});
  add_text(svg, {40, 82}, errors_caption(faceted.errors), {"subtitle"});
  add_axes(svg, map, "x angle from the axis (deg)", "y angle from the axis (deg)");

  for (std::size_t k = 0; k < dish.facets.size(); ++k) {
    // Guarding scale_top avoids a division by zero; colour_at clamps the fraction.
    const double fraction = scale_top > 0.0 ? tilt_error_deg(dish.facets[k]) / scale_top : 0.0;
    std::vector<Point> points;
    // The projected outline's box on the page gives both the label's centre and the test for room.
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (const PointXY& p : outlines[k]) {
      points.push_back(page_point(map, p.x, p.y));
      left = std::min(left, points.back().x);
      right = std::max(right, points.back().x);
      top = std::min(top, points.back().y);
      bottom = std::max(bottom, points.back().y);
    }
    const std::string fill = colour_at(fraction);
    add_polygon(svg, points, {.fill = fill, .stroke = colour::ink, .stroke_width = 0.8});
    // A facet whose box is under 22 px on its narrower side is drawn but gets no number.
    if (std::min(right - left, bottom - top) < kSmallestLabelPx) continue;
    // k + 1 is the facet's number, as Dish numbers its facets from 1; fills below 0.6 of the scale
    // are dark and get a white number.
    add_text(svg, {(left + right) / 2.0, (top + bottom) / 2.0 + 4.0}, std::to_string(k + 1),
             {"legend", Anchor::middle, fraction < kLightFills ? colour::white : colour::ink});
  }
  add_rim(svg, map, focus, faceted.surface, outer);
  // The inner rim is drawn only when the annulus has a hole.
  if (design.primary.inner_radius_m > 0.0) add_rim(svg, map, focus, faceted.surface, design.primary.inner_radius_m);
  add_scale(svg, scale_top);
  add_text(svg, {40, kMap.top + kMap.height + 64},
           "seen from the focus, looking down on the dish, x to the right; dashed: the primary's annulus; "
           "numbers: the facets'",
           {"note"});
  return finish_svg(std::move(svg));
}

}  // namespace raylume
