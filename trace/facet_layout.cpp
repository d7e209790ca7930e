#include "trace/facet_layout.h"

#include <cmath>

#include "model/ray.h"
#include "model/units.h"

namespace raylume {
namespace {

constexpr double kHalfSqrt3 = 0.8660254037844386;

bool within_annulus(const FacetOutline& outline, const FacetRule& rule) {
  return nearest_to_axis(outline) >= rule.inner_radius_m && farthest_from_axis(outline) <= rule.outer_radius_m;
}

}  // namespace

double dish_height(const DishSurface& dish, double r) {
  if (dish.kind == DishKind::paraboloid) return dish.vertex_z_m + r * r / (4.0 * dish.focal_length_m);
  // R - sqrt(R^2 - r^2), written so that it keeps its digits near the axis,
  // where the difference of the two would cancel them.
  const double radius = dish.sphere_radius_m;
  return dish.vertex_z_m + r * r / (radius + std::sqrt(radius * radius - r * r));
}

Vec3 dish_focus(const DishSurface& dish) { return {0.0, 0.0, dish.vertex_z_m + dish.focal_length_m}; }

std::optional<std::vector<FacetOutline>> lay_out_outlines(const FacetRule& rule, std::size_t most) {
  const double pitch = rule.size_m + rule.gap_m;
  const double row_step = pitch * kHalfSqrt3;
  const double reach = rule.outer_radius_m + pitch;
  // Each grid point has a cell of area pitch * row_step: when the disc out to
  // `reach` holds far more cells than `most`, there are far too many facets,
  // and they are not even counted.
  const double cells = kPi * reach * reach / (pitch * row_step);
  if (!(cells <= 4.0 * static_cast<double>(most))) return std::nullopt;
  const auto rows = static_cast<long long>(std::ceil(reach / row_step));
  std::vector<FacetOutline> outlines;
  for (long long j = -rows; j <= rows; ++j) {
    const double shift = static_cast<double>(j) / 2.0;  // odd rows sit half a pitch along
    const auto first = static_cast<long long>(std::ceil(-reach / pitch - shift));
    const auto last = static_cast<long long>(std::floor(reach / pitch - shift));
    for (long long i = first; i <= last; ++i) {
      const FacetOutline outline{rule.shape, pitch * (static_cast<double>(i) + shift),
                                 row_step * static_cast<double>(j), rule.size_m};
      if (!within_annulus(outline, rule)) continue;
      if (outlines.size() == most) return std::nullopt;
      outlines.push_back(outline);
    }
  }
  return outlines;
}

std::vector<Facet> facets_on_dish(const std::vector<FacetOutline>& outlines, const FacetRule& rule,
                                  const DishSurface& dish) {
  const Vec3 focus = dish_focus(dish);
  std::vector<Facet> facets;
  facets.reserve(outlines.size());
  for (const FacetOutline& outline : outlines) {
    const double x = outline.center_x_m;
    const double y = outline.center_y_m;
    const Vec3 center{x, y, dish_height(dish, std::hypot(x, y))};
    const double focal_length =
        rule.focal_length == FacetFocalLength::dish ? dish.focal_length_m : length(focus - center);
    facets.push_back({outline, center, focal_length, focus});
  }
  return facets;
}

std::optional<Vec3> aimed_normal(const Facet& facet) {
  const auto to_aim = normalize(facet.aim_m - facet.center_m);
  if (!to_aim) return std::nullopt;
  // The bisector of the reflected direction and the reversed incoming one.
  return normalize(*to_aim + Vec3{0.0, 0.0, 1.0});
}

}  // namespace raylume
