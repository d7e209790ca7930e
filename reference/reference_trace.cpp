/*
 * Follows one photon in a fixed order: input checks, the first leg to the mirror sphere or an
 * obstacle, one reflection inside the aperture, then the second leg to an obstacle or the focal
 * plane. Each point is recorded with its ray parameter, and the path always ends with exactly one
 * status.
 */
#include "reference/reference_trace.h"

namespace raylume {

PhotonPath trace_reference_photon(const SourcePhoton& photon, std::uint64_t photon_id, const ReferenceScene& scene) {
  PhotonPath path = start_path(photon_id, photon.origin);
  const auto d_hat = normalize(photon.direction);
  // The scene is checked for each photon, so a bad scene makes every path invalid_input with only
  // its start point.
  if (!d_hat || !scene_is_valid(scene) || !is_finite(photon.origin)) return end_path(path, PathStatus::invalid_input);
  const Ray incoming{photon.origin, *d_hat};

  // Both are looked for: an obstacle counts only when it lies before the mirror.
  const auto t_m = intersect_mirror_sphere(incoming, scene.curvature_radius_m);
  const auto o = intersect_structure(incoming, scene);
  // Example: an obstacle at t = 3 and the mirror at t = 5 gives a blocked path; an obstacle at t =
  // 7 is ignored and the mirror hit stands.
  if (o && (!t_m || o->t < *t_m)) {
    add_point(path, point_at(incoming, o->t), o->t);
    return end_path(path, o->status);
  }
  if (!t_m) return end_path(path, PathStatus::missed_primary);

  const Vec3 hit = point_at(incoming, *t_m);
  // A sphere hit outside the rim is still recorded before the path ends as a miss.
  if (!inside_aperture(hit, scene.aperture_radius_m)) {
    add_point(path, hit, *t_m);
    return end_path(path, PathStatus::missed_primary);
  }
  const auto normal = mirror_normal(hit, scene.curvature_radius_m);
  if (!normal) return end_path(path, PathStatus::invalid_input);
  const auto reflected = reflect_direction(*d_hat, *normal);
  if (!reflected) return end_path(path, PathStatus::invalid_input);
  add_point(path, hit, *t_m);
  const Ray outgoing{hit, *reflected};

  const auto t_p = intersect_plane_z(outgoing, scene.focal_plane_z_m);
  if (!t_p) return end_path(path, PathStatus::missed_screen);
  const auto o_after = intersect_structure(outgoing, scene);
  // On the reflected ray only obstacles before the focal plane count; anything beyond it is never
  // reached.
  if (o_after && o_after->t < *t_p) {
    add_point(path, point_at(outgoing, o_after->t), o_after->t);
    return end_path(path, o_after->status);
  }
  const Vec3 q = point_at(outgoing, *t_p);
  add_point(path, q, *t_p);
  // A plane crossing outside the detector disc counts as missed_screen, just like a ray that never
  // reaches the plane.
  return end_path(path, on_detector(q, scene.detector_radius_m) ? PathStatus::detected : PathStatus::missed_screen);
}

}  // namespace raylume
