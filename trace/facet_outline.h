#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace raylume {

// The shapes a facet may have, with the words a design file spells them.
enum class FacetShape : std::uint8_t { hexagon, round };
inline constexpr std::array<std::string_view, 2> kFacetShapeWords = {"hexagon", "round"};

// A facet's outline as seen along the axis, on the aperture plane: a regular
// hexagon whose flats face +-x and +-60 degrees from it (so that hexagons on
// a grid of those directions face each other flat to flat), of the given
// flat-to-flat size; or a disc of the given diameter. A point of the facet's
// sphere belongs to the facet when its x and y lie within the outline.
struct FacetOutline {
  FacetShape shape = FacetShape::hexagon;
  double center_x_m = 0.0;
  double center_y_m = 0.0;
  double size_m = 0.0;
};

struct PointXY {
  double x = 0.0;
  double y = 0.0;
};

// True when (x, y) lies within the outline or on its edge.
bool outline_contains(const FacetOutline& outline, double x, double y);

// The outline's area: (sqrt(3) / 2) size^2 for a hexagon, pi size^2 / 4 for a disc.
double outline_area(const FacetOutline& outline);

// How far the outline reaches from its centre: a hexagon's corners, size /
// sqrt(3); a disc's rim, size / 2.
double outline_reach(const FacetOutline& outline);

// A hexagon's corners, counter-clockwise from the one at +30 degrees.
std::array<PointXY, 6> hexagon_corners(const FacetOutline& outline);

// The distance from (x, y) to the outline: 0 within it.
double distance_to_outline(const FacetOutline& outline, double x, double y);

// The nearest and the farthest the outline comes to the axis.
double nearest_to_axis(const FacetOutline& outline);
double farthest_from_axis(const FacetOutline& outline);

// True when one outline reaches more than kTolerance (1e-9 m) into the
// other: facets that touch, within the rounding of where they lie, do not
// overlap.
bool outlines_overlap(const FacetOutline& a, const FacetOutline& b);

}  // namespace raylume
