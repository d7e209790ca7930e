/*
 * Evaluates the mirrors' sag polynomials and intersects rays with the primary and the secondary.
 * sag_variable turns a radius into s = (r / a)^2. sag_height and sag_slope evaluate the polynomial
 * and its derivative in s by Horner's scheme, and sag_height_and_slope gives the same bits for
 * both in one pass. intersect_aspheric checks the surface and the ray, then hands that evaluator
 * to newton_crossing. intersect_primary chooses between the sphere and the aspheric route, and
 * reflect_ray turns a hit into the outgoing ray.
 */
#include "prescription/surface.h"

#include <cmath>
#include <limits>

namespace raylume {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The negated comparisons keep r unless it is below inner or above outer, so both bounds are
// inclusive and a NaN r is kept.
bool within_annulus(double r, double inner, double outer) { return !(r < inner) && !(r > outer); }

std::optional<SurfaceHit> intersect_sphere_primary(const Ray& ray, const PrimaryMirror& primary, double radius) {
  // The cap's lowest point is the vertex, so the centre lies one radius above it; vertex 0 and
  // radius 32 put the centre at z = 32.
  const double center_z = primary.vertex_z_m + radius;
  const auto t = intersect_sphere_cap(ray, center_z, radius);
  if (!t) return std::nullopt;
  // t is measured along the unit direction, so the hit point is rebuilt from the normalised
  // direction, not the raw one.
  const auto u = normalize(ray.direction);
  if (!u) return std::nullopt;
  const Vec3 hit = ray.origin + *t * *u;
  if (!within_annulus(std::hypot(hit.x, hit.y), primary.inner_radius_m, primary.outer_radius_m)) {
    return std::nullopt;
  }
  const auto normal = sphere_normal(hit, center_z);
  if (!normal) return std::nullopt;
  return SurfaceHit{*t, hit, *normal};
}

// The polynomial's variable s = (r / a)^2, when a is usable.
std::optional<double> sag_variable(const SagPolynomial& sag, double r) {
  // With r = 0.5 and a = 2 the ratio is 0.25 and s is 0.0625; an unusable a gives nothing.
  const double a = sag.norm_radius_m;
  if (!is_valid_length(a)) return std::nullopt;
  const double ratio = r / a;
  return ratio * ratio;
}

}  // namespace

AsphericSurface primary_surface(const PrimaryMirror& primary) {
  return {primary.vertex_z_m, primary.inner_radius_m, primary.outer_radius_m, primary.sag};
}

double sag_height(const SagPolynomial& sag, double r) {
  const auto s = sag_variable(sag, r);
  if (!s) return kNaN;
  const auto& c = sag.coefficients;
  // Horner from the top coefficient, never by powers: the stored paths
  // depend on this order.
  double v = c[12];
  // With only c1 = 0.5 non-zero and s = 4, v stays 0 down to i = 1, becomes 2, and then adds c0 =
  // 0 to give 2.
  for (int i = 11; i >= 0; --i) v = v * *s + c[i];
  return v;
}

double sag_slope(const SagPolynomial& sag, double r) {
  const auto s = sag_variable(sag, r);
  if (!s) return kNaN;
  const auto& c = sag.coefficients;
  // ds/dr = 2r / a^2, so the factor 2 is folded into each coefficient as 2i * c_i and the r / a^2
  // is applied last. c0 has no derivative term, so the loop stops at i = 1. With c1 = 0.5, a = 1
  // and r = 2 this gives 1 * 2 = 2, matching z = 0.5 r^2.
  double v = 24.0 * c[12];
  for (int i = 11; i >= 1; --i) v = v * *s + (2.0 * i) * c[i];
  const double a = sag.norm_radius_m;
  return v * r / (a * a);
}

SagValue sag_height_and_slope(const SagPolynomial& sag, double r) {
  const auto s = sag_variable(sag, r);
  // A non-finite s, or no s at all, goes through the separate functions, so NaNs and infinities
  // come out exactly as they do there.
  if (!s || !std::isfinite(*s)) return {sag_height(sag, r), sag_slope(sag, r)};
  const auto& c = sag.coefficients;
  int top = 12;
  while (top > 1 && c[top] == 0.0) --top;
  // When every coefficient from c1 up is zero, no non-zero coefficient is left to absorb the
  // signed zeros, so the separate functions give the result.
  if (c[top] == 0.0) return {sag_height(sag, r), sag_slope(sag, r)};
  // For a finite s each zero coefficient above `top` only adds a signed zero,
  // which the first non-zero coefficient absorbs exactly, so both chains may
  // start at `top`. They are independent and run side by side.
  double height = c[top];
  double slope = (2.0 * top) * c[top];
  for (int i = top - 1; i >= 1; --i) {
    height = height * *s + c[i];
    slope = slope * *s + (2.0 * i) * c[i];
  }
  // c0 enters only the height; the slope chain stopped at i = 1, as sag_slope's loop does.
  height = height * *s + c[0];
  const double a = sag.norm_radius_m;
  // The same r / (a * a) scaling as in sag_slope, applied in the same order, so the slope's bits
  // match.
  return {height, slope * r / (a * a)};
}

bool surface_is_valid(const AsphericSurface& surface) {
  if (!is_valid_length(surface.sag.norm_radius_m)) return false;
  for (const double c : surface.sag.coefficients) {
    if (!std::isfinite(c)) return false;
  }
  // An inner radius of zero, meaning no hole, is allowed, but it must be strictly below the outer
  // radius.
  return std::isfinite(surface.vertex_z_m) && std::isfinite(surface.inner_radius_m) &&
         surface.inner_radius_m >= 0.0 && is_valid_length(surface.outer_radius_m) &&
         surface.inner_radius_m < surface.outer_radius_m;
}

bool prescription_is_valid(const TelescopePrescription& p) {
  const PrimaryMirror& m = p.primary;
  // Both names must be present. The sphere radius is checked only when one is given, and the
  // secondary only when the design has one.
  if (p.design_name.empty() || p.model_version.empty()) return false;
  if (!std::isfinite(m.outer_radius_m) || !std::isfinite(m.inner_radius_m) || !std::isfinite(m.vertex_z_m) ||
      !std::isfinite(p.focal_plane_z_m) || !std::isfinite(p.focal_plane_radius_m)) {
    return false;
  }
  if (!(m.inner_radius_m >= 0.0) || !(m.outer_radius_m > m.inner_radius_m) || !(p.focal_plane_radius_m > 0.0)) {
    return false;
  }
  if (m.sphere_radius_m && !is_valid_length(*m.sphere_radius_m)) return false;
  return !p.secondary || surface_is_valid(*p.secondary);
}

std::optional<SurfaceHit> intersect_aspheric(const Ray& ray, const AsphericSurface& surface, double t_min) {
  // A negative or non-finite t_min, or a non-finite origin, gives no hit before any search is
  // started.
  if (!surface_is_valid(surface) || !std::isfinite(t_min) || t_min < 0.0 || !is_finite(ray.origin)) {
    return std::nullopt;
  }
  const auto u_hat = normalize(ray.direction);
  if (!u_hat) return std::nullopt;
  // The evaluator captures the surface by reference; it is only used within this call.
  return newton_crossing(ray.origin, *u_hat, surface.vertex_z_m, surface.inner_radius_m, surface.outer_radius_m,
                         t_min, [&surface](double r) { return sag_height_and_slope(surface.sag, r); });
}

std::optional<SurfaceHit> intersect_primary(const Ray& ray, const PrimaryMirror& primary) {
  // A sphere radius takes precedence, and the sag is then never read.
  if (primary.sphere_radius_m) return intersect_sphere_primary(ray, primary, *primary.sphere_radius_m);
  return intersect_aspheric(ray, primary_surface(primary), kTolerance);
}

std::optional<Ray> reflect_ray(const Ray& ray, const SurfaceHit& hit) {
  const auto direction = reflect_direction(ray.direction, hit.normal);
  if (!direction) return std::nullopt;
  return Ray{hit.point, *direction};
}

}  // namespace raylume
