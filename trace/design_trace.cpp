#include "trace/design_trace.h"

#include <cmath>

#include "prescription/surface.h"

namespace raylume {
namespace {

// The distance along the ray to its leg's end: a hit's, or none.
std::optional<double> leg_end(const std::optional<SurfaceHit>& hit) {
  return hit ? std::optional<double>(hit->t) : std::nullopt;
}

}  // namespace

PhotonPath trace_design_photon(const SourcePhoton& photon, const Design& design) {
  PhotonPath path = start_path(photon.photon_id, photon.origin);
  path.wavelength_nm = photon.wavelength_nm;
  const auto u = normalize(photon.direction);
  if (!u || !is_finite(photon.origin)) return end_path(path, PathStatus::invalid_input);
  Ray ray{photon.origin, *u};
  // True when an obscuration nearer than the leg's end (none: the leg has no
  // end) blocks the path, which then ends there.
  const auto blocked = [&](const std::optional<double>& end) {
    const auto t_o = intersect_obscurations(ray, design.obscurations);
    if (!t_o || (end && !(*t_o < *end))) return false;
    add_point(path, point_at(ray, *t_o), *t_o);
    path.status = PathStatus::blocked_obscurer;
    return true;
  };

  const auto primary_hit = intersect_primary(ray, design.primary);
  if (blocked(leg_end(primary_hit))) return path;
  if (!primary_hit) return end_path(path, PathStatus::missed_primary);
  add_point(path, primary_hit->point, primary_hit->t);
  const auto after_primary = reflect_ray(ray, *primary_hit);
  if (!after_primary) return end_path(path, PathStatus::invalid_input);
  ray = *after_primary;

  if (design.secondary) {
    const auto secondary_hit = intersect_aspheric(ray, *design.secondary, kTolerance);
    if (blocked(leg_end(secondary_hit))) return path;
    if (!secondary_hit) return end_path(path, PathStatus::missed_screen);
    add_point(path, secondary_hit->point, secondary_hit->t);
    const auto after_secondary = reflect_ray(ray, *secondary_hit);
    if (!after_secondary) return end_path(path, PathStatus::invalid_input);
    ray = *after_secondary;
  }

  const auto t_f = intersect_plane_z(ray, design.focal_plane_z_m);
  if (blocked(t_f)) return path;
  if (!t_f) return end_path(path, PathStatus::missed_screen);
  const Vec3 focal_point = point_at(ray, *t_f);
  add_point(path, focal_point, *t_f);
  // A NaN radius fails the comparison and counts as outside.
  const bool on_disc = std::hypot(focal_point.x, focal_point.y) <= design.focal_plane_radius_m;
  return end_path(path, on_disc ? PathStatus::detected : PathStatus::missed_screen);
}

}  // namespace raylume
