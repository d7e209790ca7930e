#include "trace/dish.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace raylume {
namespace {

// A facet is listed, and a ray looks, this far beyond its box, so that the
// rounding of a cell's edge never loses a facet the ray meets.
constexpr double kGridMarginM = 1e-6;
constexpr double kCellsPerFacet = 4.0;

std::string metres_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g m", value);
  return text;
}

// Every number of the facet finite, its size and focal length lengths.
bool is_sound(const Facet& facet) {
  return std::isfinite(facet.outline.center_x_m) && std::isfinite(facet.outline.center_y_m) &&
         is_valid_length(facet.outline.size_m) && is_finite(facet.center_m) && is_valid_length(facet.focal_length_m) &&
         is_finite(facet.aim_m);
}

std::variant<FacetMirror, std::string> build_facet(const Facet& facet, const FacetErrors& errors,
                                                   std::uint64_t number) {
  const auto designed = aimed_normal(facet);
  const auto to_aim = normalize(facet.aim_m - facet.center_m);
  if (!designed || !to_aim) return std::string("its aim point is its centre, or lies straight below it");
  const FacetDraw draw = draw_facet_errors(errors, number);
  const double focal_length = facet.focal_length_m * (1.0 + draw.focal_length_fraction);
  if (!is_valid_length(focal_length)) {
    return "its focal length with its error, " + metres_text(focal_length) + ", is not positive";
  }
  FacetMirror mirror;
  mirror.designed_normal = *designed;
  mirror.built_normal = turn_direction(*designed, draw.tilt_1_rad, draw.tilt_2_rad);
  // Its surface is the lower cap of its sphere: the centre of curvature must
  // lie above it.
  if (!(mirror.built_normal.z > 0.0)) return std::string("its tilt error turns it to face downwards");
  mirror.sphere_radius_m = 2.0 * focal_length;
  const Vec3 moved = draw.position_m * *to_aim;
  // The outline moves with the facet: were it left behind, a facet moved
  // along a slanted line would reflect with another part of its sphere, and
  // be pointed elsewhere.
  mirror.outline = facet.outline;
  mirror.outline.center_x_m = facet.outline.center_x_m + moved.x;
  mirror.outline.center_y_m = facet.outline.center_y_m + moved.y;
  mirror.sphere_center_m = facet.center_m + moved + mirror.sphere_radius_m * mirror.built_normal;
  const double radius = mirror.sphere_radius_m;
  // The cap's height grows with the distance from the sphere's centre across
  // the axis, which over the outline lies between `near` and `far`.
  const double offset = std::hypot(mirror.outline.center_x_m - mirror.sphere_center_m.x,
                                   mirror.outline.center_y_m - mirror.sphere_center_m.y);
  const double reach = outline_reach(mirror.outline);
  const double far = offset + reach;
  if (!is_finite(mirror.sphere_center_m) || !(far < radius)) {
    return "its sphere, of radius " + metres_text(radius) + ", does not reach over its whole outline";
  }
  const double near = std::max(0.0, offset - reach);
  mirror.lowest_z_m = mirror.sphere_center_m.z - std::sqrt(radius * radius - near * near);
  mirror.highest_z_m = mirror.sphere_center_m.z - std::sqrt(radius * radius - far * far);
  return mirror;
}

// The columns (or rows) from the one holding `from` to the one holding `to`,
// clipped to the grid; nothing when both lie beyond the same side.
struct CellSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

std::optional<CellSpan> cell_span(double from, double to, double origin, double cell, std::uint32_t count) {
  const double low = (std::min(from, to) - kGridMarginM - origin) / cell;
  const double high = (std::max(from, to) + kGridMarginM - origin) / cell;
  if (!(high >= 0.0) || !(low < static_cast<double>(count))) return std::nullopt;
  const double last_cell = static_cast<double>(count - 1);
  return CellSpan{static_cast<std::uint32_t>(std::clamp(std::floor(low), 0.0, last_cell)),
                  static_cast<std::uint32_t>(std::clamp(std::floor(high), 0.0, last_cell))};
}

struct CellBox {
  CellSpan columns;
  CellSpan rows;
};

CellBox cells_of_outline(const FacetGrid& grid, const FacetOutline& outline) {
  const double reach = outline_reach(outline);
  const double x = outline.center_x_m;
  const double y = outline.center_y_m;
  // The grid covers every outline, so neither span is empty.
  return {*cell_span(x - reach, x + reach, grid.x0_m, grid.cell_x_m, grid.columns),
          *cell_span(y - reach, y + reach, grid.y0_m, grid.cell_y_m, grid.rows)};
}

template <class Visit>
void for_each_cell(const CellBox& box, const FacetGrid& grid, Visit&& visit) {
  for (std::uint32_t row = box.rows.first; row <= box.rows.last; ++row) {
    for (std::uint32_t column = box.columns.first; column <= box.columns.last; ++column) {
      visit(std::size_t{row} * grid.columns + column);
    }
  }
}

// The grid's frame: the box of every outline, with a margin, in cells of
// about equal sides, about kCellsPerFacet a facet; nothing for outlines
// spread wider than a double can measure.
std::optional<FacetGrid> grid_frame(std::span<const FacetOutline> outlines) {
  double x_low = INFINITY, x_high = -INFINITY, y_low = INFINITY, y_high = -INFINITY;
  for (const FacetOutline& outline : outlines) {
    const double reach = outline_reach(outline);
    x_low = std::min(x_low, outline.center_x_m - reach);
    x_high = std::max(x_high, outline.center_x_m + reach);
    y_low = std::min(y_low, outline.center_y_m - reach);
    y_high = std::max(y_high, outline.center_y_m + reach);
  }
  FacetGrid grid;
  grid.x0_m = x_low - kGridMarginM;
  grid.y0_m = y_low - kGridMarginM;
  const double width = x_high - x_low + 2.0 * kGridMarginM;
  const double height = y_high - y_low + 2.0 * kGridMarginM;
  const double wanted = kCellsPerFacet * static_cast<double>(outlines.size());
  const double cell = std::sqrt(width * height / wanted);
  if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(cell) || !(cell > 0.0)) return std::nullopt;
  // A long thin spread of facets gets a single row (or column), not a
  // thousand empty ones.
  grid.columns = static_cast<std::uint32_t>(std::clamp(std::ceil(width / cell), 1.0, wanted));
  grid.rows = static_cast<std::uint32_t>(std::clamp(std::ceil(height / cell), 1.0, wanted));
  grid.cell_x_m = width / grid.columns;
  grid.cell_y_m = height / grid.rows;
  return grid;
}

std::optional<FacetGrid> grid_of(std::span<const FacetOutline> outlines) {
  auto frame = grid_frame(outlines);
  if (!frame) return std::nullopt;
  FacetGrid grid = std::move(*frame);
  const std::size_t cells = std::size_t{grid.columns} * grid.rows;
  std::vector<std::uint64_t> counts(cells + 1, 0);
  for (const FacetOutline& outline : outlines) {
    for_each_cell(cells_of_outline(grid, outline), grid, [&](std::size_t cell) { ++counts[cell + 1]; });
  }
  for (std::size_t cell = 0; cell < cells; ++cell) counts[cell + 1] += counts[cell];
  if (counts[cells] > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  grid.first.assign(counts.begin(), counts.end());
  grid.facets.resize(counts[cells]);
  std::vector<std::uint32_t> next(grid.first.begin(), grid.first.end() - 1);
  for (std::uint32_t k = 0; k < outlines.size(); ++k) {
    for_each_cell(cells_of_outline(grid, outlines[k]), grid, [&](std::size_t cell) { grid.facets[next[cell]++] = k; });
  }
  return grid;
}

// The first facet that overlaps an earlier one, and the earliest of those
// it overlaps, found among the facets sharing its cells (listed in each cell
// in their order).
std::optional<DishFault> first_overlap(std::span<const FacetOutline> outlines, const FacetGrid& grid) {
  for (std::uint32_t k = 0; k < outlines.size(); ++k) {
    std::optional<std::uint32_t> earliest;
    for_each_cell(cells_of_outline(grid, outlines[k]), grid, [&](std::size_t cell) {
      for (std::uint32_t i = grid.first[cell]; i < grid.first[cell + 1] && grid.facets[i] < k; ++i) {
        const std::uint32_t other = grid.facets[i];
        if ((!earliest || other < *earliest) && outlines_overlap(outlines[other], outlines[k])) earliest = other;
      }
    });
    if (earliest) return DishFault{k, *earliest, "overlaps"};
  }
  return std::nullopt;
}

// The ray parameter at which the ray meets the facet: the lower cap of its
// sphere, as intersect_sphere_cap finds a monolithic sphere's, then the
// outline at that point; `unit` is the ray's direction normalised.
std::optional<double> meet_facet(const Ray& ray, const Vec3& unit, const FacetMirror& facet) {
  const double radius = facet.sphere_radius_m;
  const Vec3 to_origin = ray.origin - facet.sphere_center_m;
  const double b = dot(to_origin, ray.direction);
  const double c = dot(to_origin, to_origin) - radius * radius;
  const double disc = b * b - c;
  if (disc < 0.0) return std::nullopt;
  const double s = std::isnan(disc) ? 0.0 : std::sqrt(disc);
  const double highest_z = facet.sphere_center_m.z + kTolerance;
  for (const double t : {-b - s, -b + s}) {
    if (!is_valid_length(t) || !(ray.origin.z + t * ray.direction.z <= highest_z)) continue;
    const Vec3 point = ray.origin + t * unit;
    if (!outline_contains(facet.outline, point.x, point.y)) return std::nullopt;
    return t;
  }
  return std::nullopt;
}

// The stretch of the ray, from t_first to t_last, over which it lies within
// the heights the dish spans; nothing when it never does.
struct Stretch {
  double t_first = 0.0;
  double t_last = 0.0;
};

std::optional<Stretch> stretch_within(const Ray& ray, double lowest_z, double highest_z) {
  const double z = ray.origin.z;
  const double dz = ray.direction.z;
  if (dz == 0.0) {
    if (!(z >= lowest_z && z <= highest_z)) return std::nullopt;
    return Stretch{0.0, INFINITY};
  }
  const double t_low = (lowest_z - z) / dz;
  const double t_high = (highest_z - z) / dz;
  const Stretch stretch{std::max(0.0, std::min(t_low, t_high)), std::max(t_low, t_high)};
  if (!(stretch.t_last >= stretch.t_first)) return std::nullopt;
  return stretch;
}

// The coordinate at t, which does not move when the ray does not move along it.
double coordinate_at(double origin, double direction, double t) {
  return direction == 0.0 ? origin : origin + t * direction;
}

}  // namespace

std::variant<Dish, DishFault> build_dish(std::span<const Facet> facets, const FacetErrors& errors) {
  if (facets.empty()) return DishFault{0, std::nullopt, "no facet"};
  for (std::size_t k = 0; k < facets.size(); ++k) {
    if (!is_sound(facets[k])) {
      return DishFault{k, std::nullopt,
                       "its position, size, focal length and aim point must be finite numbers, its size and focal "
                       "length above 1e-9 m"};
    }
  }
  // The layout must not overlap; the errors may then move facets into one
  // another by a little, as on a real dish, where the nearest one shadows.
  std::vector<FacetOutline> outlines;
  outlines.reserve(facets.size());
  for (const Facet& facet : facets) outlines.push_back(facet.outline);
  const auto layout = grid_of(outlines);
  if (!layout) return DishFault{0, std::nullopt, "the facets spread too far, or share too few cells, to be found"};
  if (auto overlap = first_overlap(outlines, *layout)) return *overlap;

  Dish dish;
  dish.errors = errors;
  dish.facets.reserve(facets.size());
  dish.lowest_z_m = INFINITY;
  dish.highest_z_m = -INFINITY;
  for (std::size_t k = 0; k < facets.size(); ++k) {
    auto built = build_facet(facets[k], errors, k + 1);
    if (auto* reason = std::get_if<std::string>(&built)) return DishFault{k, std::nullopt, std::move(*reason)};
    const FacetMirror& mirror = dish.facets.emplace_back(std::get<FacetMirror>(built));
    outlines[k] = mirror.outline;
    dish.lowest_z_m = std::min(dish.lowest_z_m, mirror.lowest_z_m);
    dish.highest_z_m = std::max(dish.highest_z_m, mirror.highest_z_m);
  }
  auto grid = grid_of(outlines);
  if (!grid) return DishFault{0, std::nullopt, "the facets spread too far, or share too few cells, to be found"};
  dish.grid = std::move(*grid);
  return dish;
}

double mirror_area_m2(const Dish& dish) {
  double area = 0.0;
  for (const FacetMirror& facet : dish.facets) area += outline_area(facet.outline);
  return area;
}

std::optional<DishHit> intersect_dish(const Ray& ray, const Dish& dish) {
  const auto unit = normalize(ray.direction);
  if (!unit || !is_finite(ray.origin)) return std::nullopt;
  const auto stretch = stretch_within(ray, dish.lowest_z_m - kGridMarginM, dish.highest_z_m + kGridMarginM);
  if (!stretch) return std::nullopt;
  const FacetGrid& grid = dish.grid;
  const Vec3& o = ray.origin;
  const Vec3& d = ray.direction;
  const auto columns = cell_span(coordinate_at(o.x, d.x, stretch->t_first), coordinate_at(o.x, d.x, stretch->t_last),
                                 grid.x0_m, grid.cell_x_m, grid.columns);
  const auto rows = cell_span(coordinate_at(o.y, d.y, stretch->t_first), coordinate_at(o.y, d.y, stretch->t_last),
                              grid.y0_m, grid.cell_y_m, grid.rows);
  if (!columns || !rows) return std::nullopt;
  std::optional<double> nearest;
  std::uint32_t facet = 0;
  for_each_cell({*columns, *rows}, grid, [&](std::size_t cell) {
    for (std::uint32_t i = grid.first[cell]; i < grid.first[cell + 1]; ++i) {
      const std::uint32_t k = grid.facets[i];
      const auto t = meet_facet(ray, *unit, dish.facets[k]);
      // The nearest wins; on equal distances the lower number.
      if (t && (!nearest || *t < *nearest || (*t == *nearest && k < facet))) {
        nearest = t;
        facet = k;
      }
    }
  });
  if (!nearest) return std::nullopt;
  const Vec3 point = o + *nearest * *unit;
  const auto normal = normalize(point - dish.facets[facet].sphere_center_m);
  if (!normal) return std::nullopt;
  return DishHit{{*nearest, point, *normal}, facet};
}

std::optional<Ray> reflect_on_dish(const Ray& ray, const SurfaceHit& hit, const Dish& dish, std::uint64_t photon_id,
                                   std::uint32_t reflection) {
  const auto direction = reflect_direction(ray.direction, hit.normal);
  if (!direction) return std::nullopt;
  return Ray{hit.point, roughen(*direction, dish.errors, photon_id, reflection)};
}

}  // namespace raylume
