#include "analysis/pixel.h"

#include <cmath>
#include <limits>

namespace raylume {
namespace {

// sqrt(3) / 2: a hexagon's columns of centres lie this many sizes apart.
constexpr double kHalfRoot3 = 0.86602540378443864676;

// The most pixels from the axis whose centres a double still places apart.
constexpr double kFarthestPixel = 4503599627370496.0;  // 2^52

// The hexagons' centres are i a + j b for whole i and j, with a = (sqrt(3)/2,
// 1/2) and b = (0, 1) times the size: two vectors 60 degrees apart. Any
// point lies in one parallelogram of them, and its nearest centre is one of
// that parallelogram's corners (the parallelogram is two equilateral
// triangles, and a point of such a triangle is nearest one of its corners).
std::optional<PlanePoint> hexagon_centre(double size, PlanePoint p) {
  const double i = p.x_m / (kHalfRoot3 * size);
  const double j = p.y_m / size - i / 2;
  if (!(std::fabs(i) < kFarthestPixel && std::fabs(j) < kFarthestPixel)) return std::nullopt;
  PlanePoint best{0.0, 0.0};
  double best_distance = std::numeric_limits<double>::infinity();
  for (const double ci : {std::floor(i), std::floor(i) + 1}) {
    for (const double cj : {std::floor(j), std::floor(j) + 1}) {
      const PlanePoint centre{ci * kHalfRoot3 * size, (cj + ci / 2) * size};
      const double distance = std::hypot(p.x_m - centre.x_m, p.y_m - centre.y_m);
      if (distance < best_distance) {
        best = centre;
        best_distance = distance;
      }
    }
  }
  return best;
}

std::optional<PlanePoint> square_centre(double size, PlanePoint p) {
  const double i = std::round(p.x_m / size);
  const double j = std::round(p.y_m / size);
  if (!(std::fabs(i) < kFarthestPixel && std::fabs(j) < kFarthestPixel)) return std::nullopt;
  return PlanePoint{i * size, j * size};
}

}  // namespace

std::string_view pixel_shape_word(PixelShape shape) { return shape == PixelShape::hexagon ? "hexagon" : "square"; }

std::optional<PlanePoint> pixel_centre(const PixelGrid& grid, PlanePoint point) {
  return grid.shape == PixelShape::hexagon ? hexagon_centre(grid.size_m, point) : square_centre(grid.size_m, point);
}

bool pixel_holds(const PixelGrid& grid, PlanePoint centre, PlanePoint point) {
  // Halved, so that the offset of any two finite points is finite.
  const double u = point.x_m / 2 - centre.x_m / 2;
  const double v = point.y_m / 2 - centre.y_m / 2;
  const double half = grid.size_m / 4;  // half the size, halved as the offset is
  if (grid.shape == PixelShape::square) return std::fabs(u) <= half && std::fabs(v) <= half;
  // Within the three pairs of flats: the sides parallel to x, and those at
  // 60 degrees either way, whose normals point at 30 degrees.
  return std::fabs(v) <= half && std::fabs(kHalfRoot3 * u + v / 2) <= half &&
         std::fabs(kHalfRoot3 * u - v / 2) <= half;
}

std::vector<PlanePoint> pixel_corners(const PixelGrid& grid, PlanePoint centre) {
  const double s = grid.size_m;
  if (grid.shape == PixelShape::square) {
    return {{centre.x_m + s / 2, centre.y_m - s / 2},
            {centre.x_m + s / 2, centre.y_m + s / 2},
            {centre.x_m - s / 2, centre.y_m + s / 2},
            {centre.x_m - s / 2, centre.y_m - s / 2}};
  }
  // The corners lie s / sqrt(3) from the centre, on the x axis and at every
  // 60 degrees from it.
  const double r = s / (2 * kHalfRoot3);
  return {{centre.x_m + r, centre.y_m},
          {centre.x_m + r / 2, centre.y_m + s / 2},
          {centre.x_m - r / 2, centre.y_m + s / 2},
          {centre.x_m - r, centre.y_m},
          {centre.x_m - r / 2, centre.y_m - s / 2},
          {centre.x_m + r / 2, centre.y_m - s / 2}};
}

}  // namespace raylume
