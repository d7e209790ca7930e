#include "prescription/prescription_trace.h"

#include <cmath>

#include "prescription/surface.h"

namespace raylume {
namespace {

// The trace of one photon through a prescription, with `obstacle` asked for
// the nearest obscuration ahead on every leg. A leg ends at its mirror or
// focal plane, or, when there is none ahead, nowhere; an obscuration nearer
// than that end ends the path at it. With no obscurations every step is the
// plain trace's, to the last bit.
template <class Obstacle>
PhotonPath trace_through(const SourcePhoton& photon, std::uint64_t photon_id,
                         const TelescopePrescription& prescription, Obstacle&& obstacle) {
  PhotonPath path = start_path(photon_id, photon.origin);
  const auto u = normalize(photon.direction);
  if (!u || !prescription_is_valid(prescription) || !is_finite(photon.origin)) {
    return end_path(path, PathStatus::invalid_input);
  }
  Ray ray{photon.origin, *u};
  // True when an obscuration nearer than leg_end (none: the leg has no end)
  // blocked the path, which then ends there.
  const auto blocked = [&](const std::optional<double>& leg_end) {
    const auto t_o = obstacle(ray);
    if (!t_o || (leg_end && !(*t_o < *leg_end))) return false;
    add_point(path, point_at(ray, *t_o), *t_o);
    path.status = PathStatus::blocked_obscurer;
    return true;
  };

  const auto primary_hit = intersect_primary(ray, prescription.primary);
  if (blocked(primary_hit ? std::optional<double>(primary_hit->t) : std::nullopt)) return path;
  if (!primary_hit) return end_path(path, PathStatus::missed_primary);
  add_point(path, primary_hit->point, primary_hit->t);
  const auto after_primary = reflect_ray(ray, *primary_hit);
  if (!after_primary) return end_path(path, PathStatus::invalid_input);
  ray = *after_primary;

  if (prescription.secondary) {
    const auto secondary_hit = intersect_aspheric(ray, *prescription.secondary, kTolerance);
    if (blocked(secondary_hit ? std::optional<double>(secondary_hit->t) : std::nullopt)) return path;
    if (!secondary_hit) return end_path(path, PathStatus::missed_screen);
    add_point(path, secondary_hit->point, secondary_hit->t);
    const auto after_secondary = reflect_ray(ray, *secondary_hit);
    if (!after_secondary) return end_path(path, PathStatus::invalid_input);
    ray = *after_secondary;
  }

  const auto t_f = intersect_plane_z(ray, prescription.focal_plane_z_m);
  if (blocked(t_f)) return path;
  if (!t_f) return end_path(path, PathStatus::missed_screen);
  const Vec3 focal_point = point_at(ray, *t_f);
  add_point(path, focal_point, *t_f);
  // A NaN radius fails the comparison and counts as outside.
  const bool on_disc = std::hypot(focal_point.x, focal_point.y) <= prescription.focal_plane_radius_m;
  return end_path(path, on_disc ? PathStatus::detected : PathStatus::missed_screen);
}

}  // namespace

PhotonPath trace_prescription_photon(const SourcePhoton& photon, std::uint64_t photon_id,
                                     const TelescopePrescription& prescription) {
  return trace_through(photon, photon_id, prescription, [](const Ray&) { return std::optional<double>{}; });
}

PhotonPath trace_obscured_photon(const SourcePhoton& photon, std::uint64_t photon_id,
                                 const TelescopePrescription& prescription,
                                 std::span<const Obscuration> obscurations) {
  return trace_through(photon, photon_id, prescription,
                       [obscurations](const Ray& ray) { return intersect_obscurations(ray, obscurations); });
}

}  // namespace raylume
