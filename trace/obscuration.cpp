/*
 * Intersects rays with blocking shapes and returns the nearest ray parameter. Rods and axial
 * cylinders both go through the capped-cylinder test. A disc uses the plane-disc test, then
 * rejects hits inside its central hole. intersect_obscurations keeps the smallest parameter over a
 * list.
 */
#include "trace/obscuration.h"

namespace raylume {

std::optional<double> intersect_obscuration(const Ray& ray, const Obscuration& o) {
  if (o.kind == Obscuration::Kind::rod) return intersect_capped_cylinder(ray, o.from_m, o.to_m, o.radius_m);
  if (o.kind == Obscuration::Kind::cylinder) {
    const double half = o.length_m / 2.0;
    // The axial cylinder is a rod whose end centres lie on the axis, half its length above and
    // below center_z_m.
    return intersect_capped_cylinder(ray, {0.0, 0.0, o.center_z_m + half}, {0.0, 0.0, o.center_z_m - half},
                                     o.radius_m);
  }
  const auto t = intersect_disc_z(ray, o.center_z_m, o.radius_m);
  // A central hole lets the light through; its rim belongs to the disc.
  if (t && o.inner_radius_m > 0.0) {
    const Vec3 p = point_at(ray, *t);
    if (p.x * p.x + p.y * p.y < o.inner_radius_m * o.inner_radius_m) return std::nullopt;
  }
  return t;
}

std::optional<double> intersect_obscurations(const Ray& ray, std::span<const Obscuration> obscurations) {
  std::optional<double> nearest;
  for (const Obscuration& o : obscurations) {
    const auto t = intersect_obscuration(ray, o);
    // The strict comparison keeps the earlier obscuration when two hits are at equal distance.
    if (t && (!nearest || *t < *nearest)) nearest = t;
  }
  return nearest;
}

}  // namespace raylume
