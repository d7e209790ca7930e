#include "trace/design_trace.h"

#include <cmath>

#include "prescription/surface.h"

namespace raylume {
namespace {

// The ray the primary reflects: a facet's, turned by the roughness of the
// dish (the photon's first reflection), or the monolithic mirror's.
std::optional<Ray> reflect_on_primary(const Ray& ray, const SurfaceHit& hit, const Design& design,
                                      std::uint64_t photon_id) {
  if (!design.facets) return reflect_ray(ray, hit);
  return reflect_on_dish(ray, hit, design.facets->dish, photon_id, 0);
}

// The nearer of two distances; none only when both are none.
std::optional<double> nearer(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a) return b;
  if (!b) return a;
  return *b < *a ? b : a;
}

// True when a ray going along u meets a primary's surface from below: its
// mirror face looks up (+z), whichever way the normal a search gives points.
bool from_behind(const Vec3& u, const Vec3& normal) {
  const Vec3 up = normal.z >= 0.0 ? normal : -1.0 * normal;
  return dot(u, up) > 0.0;
}

// Where a ray from outside the primary's outer radius crosses it below the
// rim, into the space behind the mirror: there it meets the mirror's edge or
// back. Nothing when it crosses above the rim, or not at all.
std::optional<double> distance_below_rim(const Ray& ray, const Mirror& primary) {
  const Vec3& p = ray.origin;
  const Vec3& u = ray.direction;
  const double r = primary.outer_radius_m;
  const double a = u.x * u.x + u.y * u.y;
  const double b = p.x * u.x + p.y * u.y;
  const double c = p.x * p.x + p.y * p.y - r * r;
  if (!(c > 0.0) || !(a > 0.0) || !(b < 0.0)) return std::nullopt;  // starts within it, or moves away
  const double disc = b * b - a * c;
  if (!(disc >= 0.0)) return std::nullopt;
  const double t = (-b - std::sqrt(disc)) / a;
  const double rim_z = primary.vertex_z_m + mirror_sag(primary, r).height;
  if (!is_valid_length(t) || !(p.z + t * u.z < rim_z)) return std::nullopt;
  return t;
}

// The trace ended at `t` along its ray with status.
DesignTrace ended_at(DesignTrace trace, double t, PathStatus status) {
  add_point(trace.path, point_at(trace.ray, t), t);
  trace.path.status = status;
  trace.ended = true;
  return trace;
}

DesignTrace ended(DesignTrace trace, PathStatus status) {
  trace.path.status = status;
  trace.ended = true;
  return trace;
}

// The path blocked by something nearer than the leg's end (none: the leg
// has no end), ended there: an obscuration, or the back of an opaque mirror
// (`back`, its distance along this leg). Nothing when nothing blocks it.
std::optional<DesignTrace> blocked(const DesignTrace& trace, const Design& design, const std::optional<double>& end,
                                   const std::optional<double>& back = std::nullopt) {
  if (design.obscurations.empty() && !back) return std::nullopt;  // the built-ins' legs: nothing to search
  const auto t_o = nearer(intersect_obscurations(trace.ray, design.obscurations), back);
  if (!t_o || (end && !(*t_o < *end))) return std::nullopt;
  return ended_at(trace, *t_o, PathStatus::blocked_obscurer);
}

}  // namespace

std::optional<SurfaceHit> intersect_primary_of(const Ray& ray, const Design& design) {
  if (!design.facets) return intersect_mirror(ray, design.primary);
  const auto hit = intersect_dish(ray, design.facets->dish);
  return hit ? std::optional<SurfaceHit>(hit->hit) : std::nullopt;
}

bool has_mirror_backs(const Design& design) { return design.opaque_mirrors && design.secondary.has_value(); }

DesignTrace start_design_trace(const SourcePhoton& photon) {
  DesignTrace trace;
  trace.path = start_path(photon.photon_id, photon.origin);
  trace.path.wavelength_nm = photon.wavelength_nm;
  const auto u = normalize(photon.direction);
  if (!u || !is_finite(photon.origin)) return ended(trace, PathStatus::invalid_input);
  trace.ray = Ray{photon.origin, *u};
  return trace;
}

DesignTrace leave_primary(DesignTrace trace, const Design& design, const std::optional<SurfaceHit>& primary_hit,
                          const std::optional<double>& secondary_back) {
  // On its way in, the photon may meet the back of an opaque secondary.
  if (auto stopped = blocked(trace, design, distance_to(primary_hit), secondary_back)) return *stopped;
  // At a steep angle a photon may come at an opaque primary from the side,
  // below its rim, or from behind: it stops where it meets the mirror.
  if (design.opaque_mirrors) {
    const auto back = distance_below_rim(trace.ray, design.primary);
    if (back && (!primary_hit || *back < primary_hit->t)) return ended_at(trace, *back, PathStatus::blocked_obscurer);
    if (primary_hit && from_behind(trace.ray.direction, primary_hit->normal)) {
      add_point(trace.path, primary_hit->point, primary_hit->t);
      return ended(trace, PathStatus::blocked_obscurer);
    }
  }
  if (!primary_hit) return ended(trace, PathStatus::missed_primary);
  add_point(trace.path, primary_hit->point, primary_hit->t);
  const auto after_primary = reflect_on_primary(trace.ray, *primary_hit, design, trace.path.photon_id);
  if (!after_primary) return ended(trace, PathStatus::invalid_input);
  trace.ray = *after_primary;
  return trace;
}

DesignTrace leave_secondary(DesignTrace trace, const Design& design, const std::optional<SurfaceHit>& secondary_hit) {
  if (auto stopped = blocked(trace, design, distance_to(secondary_hit))) return *stopped;
  if (!secondary_hit) return ended(trace, PathStatus::missed_screen);
  add_point(trace.path, secondary_hit->point, secondary_hit->t);
  const auto after_secondary = reflect_ray(trace.ray, *secondary_hit);
  if (!after_secondary) return ended(trace, PathStatus::invalid_input);
  trace.ray = *after_secondary;
  return trace;
}

PhotonPath reach_focal_surface(const DesignTrace& trace, const Design& design,
                               const std::optional<double>& primary_back) {
  // On its way down from the secondary, the photon may meet an opaque
  // primary outside its hole.
  const auto t_f = intersect_focal_surface(trace.ray, design.focal);
  if (auto stopped = blocked(trace, design, t_f, primary_back)) return stopped->path;
  if (!t_f) return end_path(trace.path, PathStatus::missed_screen);
  PhotonPath path = trace.path;
  const Vec3 focal_point = point_at(trace.ray, *t_f);
  add_point(path, focal_point, *t_f);
  // A NaN radius fails the comparison and counts as outside.
  const bool on_disc = std::hypot(focal_point.x, focal_point.y) <= design.focal.radius_m;
  return end_path(path, on_disc ? PathStatus::detected : PathStatus::missed_screen);
}

PhotonPath trace_design_photon(const SourcePhoton& photon, const Design& design) {
  DesignTrace trace = start_design_trace(photon);
  if (trace.ended) return trace.path;
  const bool backs = has_mirror_backs(design);
  const auto secondary_back = backs ? distance_to(intersect_mirror(trace.ray, *design.secondary)) : std::nullopt;
  trace = leave_primary(trace, design, intersect_primary_of(trace.ray, design), secondary_back);
  if (trace.ended) return trace.path;
  if (design.secondary) {
    trace = leave_secondary(trace, design, intersect_mirror(trace.ray, *design.secondary));
    if (trace.ended) return trace.path;
  }
  const auto primary_back = backs ? distance_to(intersect_primary_of(trace.ray, design)) : std::nullopt;
  return reach_focal_surface(trace, design, primary_back);
}

double path_throughput(const PhotonPath& path, const Design& design) {
  if (!is_detected(path.status)) return 0.0;
  double share = 1.0;
  if (!reflects_all(design.primary.reflectivity)) share *= reflectivity_at(design.primary.reflectivity, path.wavelength_nm);
  if (design.secondary && !reflects_all(design.secondary->reflectivity)) {
    share *= reflectivity_at(design.secondary->reflectivity, path.wavelength_nm);
  }
  return share;
}

}  // namespace raylume
