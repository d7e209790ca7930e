/*
 * Converts the built-in primary and aspheric surfaces into Mirror values and evaluates a mirror's
 * sag as a sphere cap, a conic plus polynomial, or a polynomial alone. intersect_mirror sends each
 * kind to its own search: the primary's sphere routine, Newton's method on the sag for a conic, or
 * the aspheric routine for a polynomial alone.
 */
#include "trace/mirror.h"

#include <cmath>
#include <limits>

#include "prescription/surface.h"

namespace raylume {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// All-zero coefficients count as no polynomial, so its evaluation is skipped.
bool has_polynomial(const SagPolynomial& sag) {
  for (const double c : sag.coefficients) {
    if (c != 0.0) return true;
  }
  return false;
}

SagValue conic_sag(const ConicSag& conic, double r) {
  const double R = conic.curvature_radius_m;
  // Example: R = 2, K = 0, r = 1 give q = 0.75, a height of about 0.268 and a slope of about
  // 0.577, which match the sphere 2 - sqrt(3).
  const double q = 1.0 - (1.0 + conic.conic_constant) * (r * r) / (R * R);
  if (!(q >= 0.0)) return {kNaN, kNaN};
  const double root = std::sqrt(q);
  return {r * r / (R * (1.0 + root)), r / (R * root)};
}

}  // namespace

Mirror mirror_of(const PrimaryMirror& primary) {
  Mirror mirror = mirror_of(primary_surface(primary));
  // Set after the surface's fields are copied, so mirror_sag and intersect_mirror take the sphere
  // path.
  mirror.sphere_radius_m = primary.sphere_radius_m;
  return mirror;
}

Mirror mirror_of(const AsphericSurface& surface) {
  Mirror mirror;
  mirror.vertex_z_m = surface.vertex_z_m;
  mirror.inner_radius_m = surface.inner_radius_m;
  mirror.outer_radius_m = surface.outer_radius_m;
  mirror.sag = surface.sag;
  return mirror;
}

SagValue mirror_sag(const Mirror& mirror, double r) {
  if (mirror.sphere_radius_m) {
    const double R = *mirror.sphere_radius_m;
    const double q = R * R - r * r;
    if (!(q >= 0.0)) return {kNaN, kNaN};
    const double root = std::sqrt(q);
    // Height R - sqrt(R^2 - r^2) and slope r / sqrt(R^2 - r^2). The slope grows without bound at r
    // = R.
    return {R - root, r / root};
  }
  const SagValue polynomial = has_polynomial(mirror.sag) ? sag_height_and_slope(mirror.sag, r) : SagValue{0.0, 0.0};
  if (!mirror.conic) return polynomial;
  const SagValue conic = conic_sag(*mirror.conic, r);
  return {conic.height + polynomial.height, conic.slope + polynomial.slope};
}

std::optional<SurfaceHit> intersect_mirror(const Ray& ray, const Mirror& mirror) {
  if (mirror.sphere_radius_m) {
    return intersect_primary(ray, PrimaryMirror{mirror.outer_radius_m, mirror.inner_radius_m, mirror.vertex_z_m,
                                                mirror.sphere_radius_m, mirror.sag});
  }
  // A conic by the same search as the aspheres, on its exact sag.
  if (mirror.conic) {
    return newton_crossing(ray.origin, ray.direction, mirror.vertex_z_m, mirror.inner_radius_m, mirror.outer_radius_m,
                           kTolerance, [&mirror](double r) { return mirror_sag(mirror, r); });
  }
  // Neither a sphere nor a conic reaches this point, so polynomial_surface has a value.
  return intersect_aspheric(ray, *polynomial_surface(mirror), kTolerance);
}

std::optional<AsphericSurface> polynomial_surface(const Mirror& mirror) {
  if (mirror.sphere_radius_m || mirror.conic) return std::nullopt;
  return AsphericSurface{mirror.vertex_z_m, mirror.inner_radius_m, mirror.outer_radius_m, mirror.sag};
}

// Takes the mirror by value and returns the modified copy, leaving the caller's mirror unchanged.
Mirror without_annulus(Mirror mirror, double reach) {
  mirror.inner_radius_m = 0.0;
  mirror.outer_radius_m = reach;
  return mirror;
}

}  // namespace raylume
