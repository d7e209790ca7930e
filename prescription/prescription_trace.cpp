/*
 * Traces one photon through a built-in prescription in a fixed order: normalise and check the
 * input, hit and reflect off the primary, hit and reflect off the secondary if the design has one,
 * then cross the focal plane and test the disc. Each point reached is added to the path before the
 * next step is tried, so a path that ends early keeps the points it already has. Every failure
 * returns through end_path with a status; nothing throws.
 */
#include "prescription/prescription_trace.h"

#include <cmath>

#include "prescription/surface.h"

namespace raylume {

PhotonPath trace_prescription_photon(const SourcePhoton& photon, std::uint64_t photon_id,
                                     const TelescopePrescription& prescription) {
  PhotonPath path = start_path(photon_id, photon.origin);
  const auto u = normalize(photon.direction);
  // An unusable direction, prescription or origin ends the path as invalid_input before any
  // surface is tried.
  if (!u || !prescription_is_valid(prescription) || !is_finite(photon.origin)) {
    return end_path(path, PathStatus::invalid_input);
  }
  Ray ray{photon.origin, *u};

  const auto primary_hit = intersect_primary(ray, prescription.primary);
  if (!primary_hit) return end_path(path, PathStatus::missed_primary);
  add_point(path, primary_hit->point, primary_hit->t);
  const auto after_primary = reflect_ray(ray, *primary_hit);
  if (!after_primary) return end_path(path, PathStatus::invalid_input);
  ray = *after_primary;

  if (prescription.secondary) {
    // The ray now starts on the primary's hit point; the search begins kTolerance along it rather
    // than at zero.
    const auto secondary_hit = intersect_aspheric(ray, *prescription.secondary, kTolerance);
    // A missed secondary ends with the same status as a photon that misses the focal disc.
    if (!secondary_hit) return end_path(path, PathStatus::missed_screen);
    add_point(path, secondary_hit->point, secondary_hit->t);
    const auto after_secondary = reflect_ray(ray, *secondary_hit);
    if (!after_secondary) return end_path(path, PathStatus::invalid_input);
    ray = *after_secondary;
  }

  const auto t_f = intersect_plane_z(ray, prescription.focal_plane_z_m);
  if (!t_f) return end_path(path, PathStatus::missed_screen);
  const Vec3 focal_point = point_at(ray, *t_f);
  add_point(path, focal_point, *t_f);
  // A NaN radius fails the comparison and counts as outside.
  const bool on_disc = std::hypot(focal_point.x, focal_point.y) <= prescription.focal_plane_radius_m;
  return end_path(path, on_disc ? PathStatus::detected : PathStatus::missed_screen);
}

}  // namespace raylume
