#pragma once

#include <optional>

#include "model/geometry.h"
#include "model/ray.h"
#include "prescription/newton_crossing.h"
#include "prescription/telescopes.h"

namespace raylume {

// Height of the surface above its vertex at radius r, by Horner's scheme in
// (r / a)^2; NaN for an unusable normalisation radius.
double sag_height(const SagPolynomial& sag, double r);

// dz/dr at radius r; NaN for an unusable normalisation radius.
double sag_slope(const SagPolynomial& sag, double r);

// Height and slope at radius r, each exactly as sag_height and sag_slope
// give them, computed together for the Newton search.
struct SagValue {
  double height;
  double slope;
};
SagValue sag_height_and_slope(const SagPolynomial& sag, double r);

// An aspheric primary as the surface it is: its vertex, annulus and sag.
AsphericSurface primary_surface(const PrimaryMirror& primary);

bool surface_is_valid(const AsphericSurface& surface);
bool prescription_is_valid(const TelescopePrescription& prescription);

// The crossing of the ray with the surface, found by Newton's method from the
// plane of the vertex, and its normal. Nothing when the search fails or the
// crossing lies outside the annulus; no further crossing is looked for.
std::optional<SurfaceHit> intersect_aspheric(const Ray& ray, const AsphericSurface& surface, double t_min);

// The crossing with the primary mirror, sphere or aspheric.
std::optional<SurfaceHit> intersect_primary(const Ray& ray, const PrimaryMirror& primary);

// The ray leaving the hit point in the mirrored direction.
std::optional<Ray> reflect_ray(const Ray& ray, const SurfaceHit& hit);

}  // namespace raylume
