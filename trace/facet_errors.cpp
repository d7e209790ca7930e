/*
 * Draws each facet's build errors and each reflection's roughness from the counter-based
 * generator, keyed by the seed and a facet number or a photon and reflection, so a draw depends
 * only on its key; turn_direction applies a drawn pair of angles to a direction.
 */
#include "trace/facet_errors.h"

#include <cmath>

#include "model/counter_rng.h"
#include "model/ray.h"
#include "model/units.h"

namespace raylume {

FacetDraw draw_facet_errors(const FacetErrors& errors, std::uint64_t number) {
  const RandomStream where{errors.seed, number, kFacetErrorStream};
  // Each block gives a pair of standard normals, which are then scaled by their sigmas.
  const auto tilt = gaussian_pair(random_block(where, 0));
  const auto shape = gaussian_pair(random_block(where, 1));
  const double tilt_sigma_rad = errors.tilt_sigma_deg * kDegreesToRadians;
  return {tilt[0] * tilt_sigma_rad, tilt[1] * tilt_sigma_rad, shape[0] * errors.focal_length_sigma_fraction,
          shape[1] * errors.position_sigma_m};
}

Vec3 turn_direction(const Vec3& v, double angle_1, double angle_2) {
  const double angle = std::hypot(angle_1, angle_2);
  if (angle == 0.0) return v;
  // Two axes across v from the coordinate axis least along it.
  const Vec3 helper = std::fabs(v.z) < 0.9 ? Vec3{0.0, 0.0, 1.0} : Vec3{1.0, 0.0, 0.0};
  const auto across_1 = normalize(cross(helper, v));
  if (!across_1) return v;
  const Vec3 across_2 = cross(v, *across_1);
  // For a unit v the three vectors are orthonormal, so the mix below turns v by exactly `angle`:
  // angles 0.003 and 0.004 turn it by 0.005 rad.
  const Vec3 toward = (angle_1 / angle) * *across_1 + (angle_2 / angle) * across_2;
  return normalize(std::cos(angle) * v + std::sin(angle) * toward).value_or(v);
}

Vec3 roughen(const Vec3& reflected, const FacetErrors& errors, std::uint64_t photon_id, std::uint32_t reflection) {
  // Without roughness the direction is returned without any draw.
  if (errors.roughness_sigma_deg == 0.0 && errors.roughness_wide_fraction == 0.0) return reflected;
  const RandomStream where{errors.seed, photon_id, kFirstReflectionStream + reflection};
  double sigma_deg = errors.roughness_sigma_deg;
  if (errors.roughness_wide_fraction > 0.0 &&
      uniform_pair(random_block(where, 1))[0] < errors.roughness_wide_fraction) {
    sigma_deg = errors.roughness_wide_sigma_deg;
  }
  const auto angles = gaussian_pair(random_block(where, 0));
  const double sigma_rad = sigma_deg * kDegreesToRadians;
  return turn_direction(reflected, angles[0] * sigma_rad, angles[1] * sigma_rad);
}

}  // namespace raylume
