/*
 * Finds where a ray meets the detector surface, either the plane z = z_m or a sphere on the axis,
 * and gives the surface's highest point within the detector radius.
 */
#include "trace/focal_surface.h"

#include <cmath>

namespace raylume {

std::optional<double> intersect_focal_surface(const Ray& ray, const FocalSurface& surface) {
  if (!surface.curvature_radius_m) return intersect_plane_z(ray, surface.z_m);
  const double rc = *surface.curvature_radius_m;
  const Vec3 center{0.0, 0.0, surface.z_m + rc};
  const Vec3 to_origin = ray.origin - center;
  // Half-b form of t^2 + 2 b t + c = 0, which assumes a unit direction.
  const double b = dot(to_origin, ray.direction);
  const double c = dot(to_origin, to_origin) - rc * rc;
  const double disc = b * b - c;
  // Negated so that a NaN discriminant counts as a miss.
  if (!(disc >= 0.0)) return std::nullopt;
  const double s = std::sqrt(disc);
  // The nearer root is tried first, so the nearest valid crossing on the chosen half wins.
  for (const double t : {-b - s, -b + s}) {
    // The half of the sphere on the vertex's side of its centre.
    const double z = ray.origin.z + t * ray.direction.z;
    if (is_valid_length(t) && (rc > 0.0 ? z <= center.z : z >= center.z)) return t;
  }
  return std::nullopt;
}

double focal_surface_top(const FocalSurface& surface) {
  if (!surface.curvature_radius_m) return surface.z_m;
  const double rc = *surface.curvature_radius_m;
  const double r = surface.radius_m;
  // For Rc > 0 the bowl rises toward its rim. Example: Rc = 2 and radius 1.2 give z_m + 2 - 1.6 =
  // z_m + 0.4. For Rc < 0 the surface falls away from the vertex, so the vertex is highest.
  return rc > 0.0 ? surface.z_m + rc - std::sqrt(rc * rc - r * r) : surface.z_m;
}

}  // namespace raylume
