#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "model/geometry.h"
#include "model/ray.h"
#include "trace/facet_errors.h"
#include "trace/facet_layout.h"
#include "trace/facet_outline.h"

namespace raylume {

// A facet as built: its errors move it with its outline and turn and
// resize the sphere it reflects with. Its surface is the lower cap of that
// sphere (as a monolithic spherical primary's is) over its outline.
struct FacetMirror {
  FacetOutline outline;
  Vec3 sphere_center_m;
  double sphere_radius_m = 0.0;
  Vec3 designed_normal;     // at its centre, as aimed
  Vec3 built_normal;        // the same turned by its tilt error
  double lowest_z_m = 0.0;  // its surface over its outline lies between these heights
  double highest_z_m = 0.0;
};

// Where to look for the facets a ray may meet: a uniform grid over the
// facets' outlines, each cell listing every facet whose outline's bounding
// box reaches into it (cell k's facets are facets[first[k]] to
// facets[first[k + 1]] - 1). About four cells a facet, so that a cell lists
// a few facets, whatever the table.
struct FacetGrid {
  double x0_m = 0.0;
  double y0_m = 0.0;
  double cell_x_m = 1.0;
  double cell_y_m = 1.0;
  std::uint32_t columns = 1;
  std::uint32_t rows = 1;
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> facets;
};

// A segmented primary, ready to trace: its facets as built (facet number k
// is facets[k - 1]), the grid to find them, the heights its surface spans,
// and the errors (for the roughness).
struct Dish {
  std::vector<FacetMirror> facets;
  FacetGrid grid;
  double lowest_z_m = 0.0;
  double highest_z_m = 0.0;
  FacetErrors errors;
};

// Why a dish cannot be built: which facet (an index into the facets given)
// and, for an overlap, which other one.
struct DishFault {
  std::size_t facet = 0;
  std::optional<std::size_t> other;
  std::string reason;
};

// Builds the facets with their errors and the grid. Refused: a facet with a
// number that is not finite, or a size or focal length not above 1e-9 m; a
// layout whose facets overlap (the first facet that overlaps an earlier one,
// and the earliest of those, found by a grid of the layout); a facet whose
// aim is its centre or straight below it, whose focal length with its error
// is not positive, whose tilt error turns it to face downwards, or whose
// sphere does not reach over its whole outline. The errors may move facets
// into one another by a little: the nearest is met.
std::variant<Dish, DishFault> build_dish(std::span<const Facet> facets, const FacetErrors& errors);

// The facets' area: the sum of their outlines'.
double mirror_area_m2(const Dish& dish);

// The facet a ray meets first, and where; the ray's direction must be a unit
// vector. Only the facets listed in the cells the ray passes over, while
// within the heights the dish spans, are tried.
struct DishHit {
  SurfaceHit hit;
  std::uint32_t facet = 0;  // an index into dish.facets
};
std::optional<DishHit> intersect_dish(const Ray& ray, const Dish& dish);

// The ray the facet reflects, its direction turned by the roughness of the
// dish's surface (reflection `reflection` of the photon).
std::optional<Ray> reflect_on_dish(const Ray& ray, const SurfaceHit& hit, const Dish& dish, std::uint64_t photon_id,
                                   std::uint32_t reflection);

}  // namespace raylume
