#pragma once

#include <cstdint>

#include "model/vec3.h"

namespace raylume {

// The errors a dish is built with and the roughness of its facets, each a
// sigma (per axis, for the angles); all zero for a perfect dish. Every random
// number comes from the counter-based generator of model/counter_rng keyed
// by the seed: a facet's errors by its number, a reflection's roughness by
// the photon's id and the reflection's number, never by the order in which
// anything is traced.
struct FacetErrors {
  std::uint64_t seed = 0;
  double tilt_sigma_deg = 0.0;               // the facet's normal, turned by a 2-D Gaussian
  double focal_length_sigma_fraction = 0.0;  // the facet's focal length, a fraction of it
  double position_sigma_m = 0.0;             // the facet, moved along its line to its aim
  double roughness_sigma_deg = 0.0;          // each reflected direction, turned by a 2-D Gaussian
  double roughness_wide_sigma_deg = 0.0;     // a wider second component of the roughness...
  double roughness_wide_fraction = 0.0;      // ...that this fraction of reflections follow
};

// The streams of the generator's counter: facet errors, then one for each
// reflection of a photon (the primary's is reflection 0).
inline constexpr std::uint32_t kFacetErrorStream = 0;
inline constexpr std::uint32_t kFirstReflectionStream = 1;

// The errors one facet is built with.
struct FacetDraw {
  double tilt_1_rad = 0.0;  // the normal turned about two axes across it
  double tilt_2_rad = 0.0;
  double focal_length_fraction = 0.0;  // its focal length is (1 + this) times the designed one
  double position_m = 0.0;             // moved this far towards its aim (away when negative)
};

// Facet `number`'s errors: the first block of its stream gives the two tilt
// angles, the second its focal-length and position errors.
FacetDraw draw_facet_errors(const FacetErrors& errors, std::uint64_t number);

// The unit vector v turned by angle_1 and angle_2 (radians) about two axes
// across it: by hypot(angle_1, angle_2) in all, towards a direction across v
// whose components are in the ratio of the two angles. The axes are fixed by
// v alone.
Vec3 turn_direction(const Vec3& v, double angle_1, double angle_2);

// The direction a rough facet reflects into: `reflected` (a unit vector)
// turned once by a 2-D Gaussian of roughness_sigma_deg per axis, or, for the
// roughness_wide_fraction of reflections the generator picks, of
// roughness_wide_sigma_deg. Unchanged without roughness.
Vec3 roughen(const Vec3& reflected, const FacetErrors& errors, std::uint64_t photon_id, std::uint32_t reflection);

}  // namespace raylume
