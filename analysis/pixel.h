#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace raylume {

// A camera's pixels: hexagons (or squares) of one size tiling the focal
// plane, one of them centred on the axis. A hexagon has two sides parallel
// to the x axis; its size is across the flats (the distance between those
// sides), a square's its side. Lengths in metres.
enum class PixelShape { hexagon, square };

struct PixelGrid {
  PixelShape shape = PixelShape::hexagon;
  double size_m = 0.0;
};

std::string_view pixel_shape_word(PixelShape shape);

// A point of the focal plane.
struct PlanePoint {
  double x_m;
  double y_m;
};

// The centre of the pixel that holds the point: the nearest centre, since
// the pixels are the cells of their centres. Nothing when the point lies so
// many pixels from the axis that their centres can no longer be told apart
// in doubles (2^52 pixels).
std::optional<PlanePoint> pixel_centre(const PixelGrid& grid, PlanePoint point);

// True when the pixel of that centre holds the point; its border counts.
bool pixel_holds(const PixelGrid& grid, PlanePoint centre, PlanePoint point);

// The pixel's corners, counterclockwise: six for a hexagon, four for a square.
std::vector<PlanePoint> pixel_corners(const PixelGrid& grid, PlanePoint centre);

}  // namespace raylume
