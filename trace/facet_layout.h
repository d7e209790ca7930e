#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/vec3.h"
#include "trace/facet_outline.h"

namespace raylume {

// The most facets a dish may have. The largest segmented dishes have about a
// thousand; a hundred times that keeps a design's memory to tens of MiB and
// its reading to a second, whatever its rule or table asks for.
inline constexpr std::size_t kMostFacets = 100000;

// The surface a dish's facet centres lie on, with the words a design file
// spells its kinds: the sphere of a given radius whose lowest point is the
// vertex, or the paraboloid of the dish's focal length. Either way the focus
// is on the axis, focal_length_m above the vertex.
enum class DishKind : std::uint8_t { sphere, paraboloid };
inline constexpr std::array<std::string_view, 2> kDishKindWords = {"sphere", "paraboloid"};

struct DishSurface {
  DishKind kind = DishKind::sphere;
  double vertex_z_m = 0.0;
  double focal_length_m = 0.0;
  double sphere_radius_m = 0.0;  // sphere only
};

// The height of the dish surface at distance r from the axis.
double dish_height(const DishSurface& dish, double r);

// The dish's focus: on the axis, focal_length_m above the vertex.
Vec3 dish_focus(const DishSurface& dish);

// What a laid-out facet's own focal length is: the dish's, or the distance
// from the facet's centre to the focus (which images the beam on the focus
// from every facet, at the cost of facets of many focal lengths).
enum class FacetFocalLength : std::uint8_t { dish, distance };
inline constexpr std::array<std::string_view, 2> kFacetFocalLengthWords = {"dish", "distance"};

// Facets of one shape and size on a hexagonal grid, `gap_m` apart flat to
// flat (or rim to rim), filling the annulus between two radii.
struct FacetRule {
  FacetShape shape = FacetShape::hexagon;
  double size_m = 0.0;
  double gap_m = 0.0;
  double inner_radius_m = 0.0;
  double outer_radius_m = 0.0;
  FacetFocalLength focal_length = FacetFocalLength::dish;
};

// The rule's outlines: on the grid of pitch size + gap along x and at +-60
// degrees from it, with a point on the axis, every facet whose whole outline
// lies within the annulus; row by row from the lowest y, by rising x in each
// row, so that facet numbers (from 1, in this order) are fixed by the rule.
// Nothing when more than `most` facets would fit: the count is bounded
// before any is made.
std::optional<std::vector<FacetOutline>> lay_out_outlines(const FacetRule& rule, std::size_t most);

// A facet as designed: a sphere of radius twice its focal length, whose
// point over its outline's centre (the facet's centre) is aimed so that the
// ray parallel to the axis that meets it is reflected to the aim point.
struct Facet {
  FacetOutline outline;
  Vec3 center_m;
  double focal_length_m = 0.0;
  Vec3 aim_m;
};

// The rule's facets on the dish: centres on the dish surface, aimed at the
// focus, each of the focal length the rule chooses.
std::vector<Facet> facets_on_dish(const std::vector<FacetOutline>& outlines, const FacetRule& rule,
                                  const DishSurface& dish);

// The facet's normal at its centre (towards the sky): halfway between the
// axis and the direction from its centre to its aim, so that the ray coming
// down the axis onto the centre is reflected to the aim. Nothing when the
// aim is the centre or lies straight below it.
std::optional<Vec3> aimed_normal(const Facet& facet);

}  // namespace raylume
