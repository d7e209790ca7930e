/*
 * Geometry of facet outlines on the aperture plane: containment, area, reach, corners, distance
 * from a point, nearest and farthest reach from the axis, and an overlap test. A hexagon is
 * handled through the offsets of a point from its centre projected onto its three flat normals,
 * and a disc through the distance from its centre. Distances to a hexagon come from its six edges,
 * built from hexagon_corners. The overlap test uses the projections for two hexagons, centre
 * distance for two discs, and distance_to_outline when the shapes are mixed.
 */
#include "trace/facet_outline.h"

#include <algorithm>
#include <cmath>

#include "model/ray.h"
#include "model/units.h"

namespace raylume {
namespace {

constexpr double kSqrt3 = 1.7320508075688772;
// sin 60 degrees: the y of the two slanted normals and the factor in a hexagon's area.
constexpr double kHalfSqrt3 = 0.8660254037844386;

// The unit normals of a hexagon's three pairs of flats: +x and +-60 degrees.
constexpr std::array<PointXY, 3> kFlatNormals = {{{1.0, 0.0}, {0.5, kHalfSqrt3}, {-0.5, kHalfSqrt3}}};

// Projection of the offset (dx, dy) onto a unit normal. A hexagon of flat-to-flat size s holds the
// point when all three projections are within s/2 in magnitude.
double along(const PointXY& normal, double dx, double dy) { return normal.x * dx + normal.y * dy; }

// Distance from p to the segment from a to b.
double distance_to_segment(const PointXY& p, const PointXY& a, const PointXY& b) {
  const double ex = b.x - a.x;
  const double ey = b.y - a.y;
  const double length2 = ex * ex + ey * ey;
  // Fraction of the way along the segment to the foot of the perpendicular. A segment of zero
  // length gives 0, so the distance is measured to a.
  double s = length2 > 0.0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / length2 : 0.0;
  // A foot beyond either end is moved to that end, so the distance is measured to the nearer
  // endpoint.
  s = std::clamp(s, 0.0, 1.0);
  return std::hypot(p.x - (a.x + s * ex), p.y - (a.y + s * ey));
}

}  // namespace

bool outline_contains(const FacetOutline& outline, double x, double y) {
  const double dx = x - outline.center_x_m;
  const double dy = y - outline.center_y_m;
  const double half = outline.size_m / 2.0;
  if (outline.shape == FacetShape::round) return dx * dx + dy * dy <= half * half;
  for (const PointXY& normal : kFlatNormals) {
    // Written negated so that a NaN projection counts as outside.
    if (!(std::fabs(along(normal, dx, dy)) <= half)) return false;
  }
  return true;
}

double outline_area(const FacetOutline& outline) {
  const double s = outline.size_m;
  // Example: a size of 1 gives about 0.866 for a hexagon and about 0.785 for a disc.
  return outline.shape == FacetShape::hexagon ? kHalfSqrt3 * s * s : kPi * s * s / 4.0;
}

double outline_reach(const FacetOutline& outline) {
  // A corner lies (s/2) / cos 30 = s / sqrt(3) from the centre. Example: a size of sqrt(3) reaches
  // 1.
  return outline.shape == FacetShape::hexagon ? outline.size_m / kSqrt3 : outline.size_m / 2.0;
}

std::array<PointXY, 6> hexagon_corners(const FacetOutline& outline) {
  const double reach = outline_reach(outline);
  // Corners at 30 + 60 k degrees, between the flats' normals.
  constexpr std::array<PointXY, 6> kCornerDirections = {
      {{kHalfSqrt3, 0.5}, {0.0, 1.0}, {-kHalfSqrt3, 0.5}, {-kHalfSqrt3, -0.5}, {0.0, -1.0}, {kHalfSqrt3, -0.5}}};
  std::array<PointXY, 6> corners;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    corners[k] = {outline.center_x_m + reach * kCornerDirections[k].x,
                  outline.center_y_m + reach * kCornerDirections[k].y};
  }
  return corners;
}

double distance_to_outline(const FacetOutline& outline, double x, double y) {
  // Points inside return 0 here, so the disc's formula below never goes negative.
  if (outline_contains(outline, x, y)) return 0.0;
  if (outline.shape == FacetShape::round) {
    return std::hypot(x - outline.center_x_m, y - outline.center_y_m) - outline.size_m / 2.0;
  }
  const auto corners = hexagon_corners(outline);
  double nearest = INFINITY;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    // The modulo joins the last corner back to the first, closing the hexagon.
    nearest = std::min(nearest, distance_to_segment({x, y}, corners[k], corners[(k + 1) % corners.size()]));
  }
  return nearest;
}

double nearest_to_axis(const FacetOutline& outline) { return distance_to_outline(outline, 0.0, 0.0); }

double farthest_from_axis(const FacetOutline& outline) {
  if (outline.shape == FacetShape::round) {
    return std::hypot(outline.center_x_m, outline.center_y_m) + outline.size_m / 2.0;
  }
  double farthest = 0.0;
  // The point of a convex polygon farthest from the origin is always one of its corners.
  for (const PointXY& corner : hexagon_corners(outline)) farthest = std::max(farthest, std::hypot(corner.x, corner.y));
  return farthest;
}

bool outlines_overlap(const FacetOutline& a, const FacetOutline& b) {
  const double dx = b.center_x_m - a.center_x_m;
  const double dy = b.center_y_m - a.center_y_m;
  // Outlines laid edge to edge meet within the rounding of their centres:
  // they overlap only when one reaches more than kTolerance into the other.
  const double half_sum = (a.size_m + b.size_m) / 2.0 - kTolerance;
  // Example: two discs of size 1 whose centres are 1 apart give half_sum = 1 - 1e-9. Since 1 is
  // not below that, they only touch.
  if (a.shape == FacetShape::round && b.shape == FacetShape::round) return std::hypot(dx, dy) < half_sum;
  if (a.shape == FacetShape::hexagon && b.shape == FacetShape::hexagon) {
    // Two convex outlines are apart when some normal of their edges separates
    // them; hexagons of one orientation share their three.
    for (const PointXY& normal : kFlatNormals) {
      // The difference of two hexagons with the same orientation is again such a hexagon, so these
      // three normals settle the test. Example: equal hexagons of size s with centres s apart
      // along x project to s, which is not below s - kTolerance, so they do not overlap.
      if (!(std::fabs(along(normal, dx, dy)) < half_sum)) return false;
    }
    return true;
  }
  const FacetOutline& hexagon = a.shape == FacetShape::hexagon ? a : b;
  const FacetOutline& disc = a.shape == FacetShape::hexagon ? b : a;
  // A disc centre inside the hexagon gives distance 0, which counts as overlap for any disc larger
  // than twice kTolerance.
  return distance_to_outline(hexagon, disc.center_x_m, disc.center_y_m) < disc.size_m / 2.0 - kTolerance;
}

}  // namespace raylume
