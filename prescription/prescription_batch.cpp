#include "prescription/prescription_batch.h"

#include <cmath>

#include "prescription/newton_crossing.h"
#include "prescription/surface.h"

namespace raylume {
namespace {

using Lanes = std::array<double, kBatchLanes>;
using Mask = std::array<bool, kBatchLanes>;

bool any(const Mask& mask) {
  for (const bool m : mask) {
    if (m) return true;
  }
  return false;
}

// The polynomial's terms as sag_height_and_slope uses them: the highest
// non-zero coefficient, and the slope's coefficients (2i) c_i, the same
// products it forms.
struct SagTerms {
  int top = 0;
  bool shortened = false;  // false: no non-zero coefficient above c_0; lanes take the one-radius road
  std::array<double, 13> height{};
  std::array<double, 13> slope{};
};

SagTerms sag_terms(const SagPolynomial& sag) {
  SagTerms terms;
  const auto& c = sag.coefficients;
  int top = 12;
  while (top > 1 && c[top] == 0.0) --top;
  terms.top = top;
  terms.shortened = c[top] != 0.0;
  for (int i = 0; i <= 12; ++i) {
    terms.height[i] = c[i];
    terms.slope[i] = (2.0 * i) * c[i];
  }
  return terms;
}

// sag_height_and_slope for every lane at once: the same two Horner chains
// from the same top coefficient, lane by lane, each lane's operations in the
// one-radius order. Lanes whose s is not finite (or a polynomial with nothing
// above c_0) take the one-radius function itself, which then starts from c_12.
void sag_batch(const SagPolynomial& sag, const SagTerms& terms, const Lanes& r, Lanes& height, Lanes& slope) {
  const double a = sag.norm_radius_m;
  Lanes s;
  for (std::size_t l = 0; l < kBatchLanes; ++l) {
    const double ratio = r[l] / a;
    s[l] = ratio * ratio;
  }
  const int top = terms.top;
  for (std::size_t l = 0; l < kBatchLanes; ++l) {
    height[l] = terms.height[top];
    slope[l] = terms.slope[top];
  }
  for (int i = top - 1; i >= 1; --i) {
    const double ch = terms.height[i];
    const double cs = terms.slope[i];
    for (std::size_t l = 0; l < kBatchLanes; ++l) {
      height[l] = height[l] * s[l] + ch;
      slope[l] = slope[l] * s[l] + cs;
    }
  }
  const double c0 = terms.height[0];
  for (std::size_t l = 0; l < kBatchLanes; ++l) {
    height[l] = height[l] * s[l] + c0;
    slope[l] = slope[l] * r[l] / (a * a);
  }
  for (std::size_t l = 0; l < kBatchLanes; ++l) {
    if (!terms.shortened || !std::isfinite(s[l])) {
      const SagValue one = sag_height_and_slope(sag, r[l]);
      height[l] = one.height;
      slope[l] = one.slope;
    }
  }
}

// One lane's search: where it stands, and how it ended.
struct Search {
  Vec3 p;
  Vec3 u;
  double t = 0.0;
};

// The first steps of intersect_aspheric for one ray: its checks, the unit
// direction and newton_crossing's start on the plane of the surface's height
// at the axis; nothing when the search cannot start. sag0 is
// sag_height_and_slope(surface.sag, 0.0).height.
std::optional<Search> start_search(const Ray& ray, const AsphericSurface& surface, double t_min, double sag0) {
  if (!std::isfinite(t_min) || t_min < 0.0 || !is_finite(ray.origin)) return std::nullopt;
  const auto u_hat = normalize(ray.direction);
  if (!u_hat) return std::nullopt;
  const Vec3 u = *u_hat;
  const Vec3& p = ray.origin;
  if (std::fabs(u.z) < kTolerance) return std::nullopt;
  const double t = (surface.vertex_z_m + sag0 - p.z) / u.z;
  if (!(t > t_min) || !std::isfinite(t)) return std::nullopt;
  return Search{p, u, t};
}

// The end of a round: a hit, a failure, or the next t.
enum class Round { hit, failed, next };

// The rest of a Newton round for one lane, once r and the sag are known: the
// steps of newton_crossing's round, in its order.
Round finish_round(Search& search, const AsphericSurface& surface, double t_min, double x, double y, double z,
                   double r, double height, double slope, std::optional<SurfaceHit>& hit) {
  const Vec3& u = search.u;
  const double f = (z - surface.vertex_z_m) - height;
  if (!std::isfinite(f)) return Round::failed;
  if (std::fabs(f) <= kNewtonTolerance) {
    if (r < surface.inner_radius_m || r > surface.outer_radius_m) return Round::failed;
    const double k = slope;
    const double q = r > kTolerance ? 1.0 / r : 0.0;
    const auto normal = normalize({-k * x * q, -k * y * q, 1.0});
    if (!normal) return Round::failed;
    hit = SurfaceHit{search.t, {x, y, z}, *normal};
    return Round::hit;
  }
  const double r_rate = r > kTolerance ? (u.x * x + u.y * y) / r : 0.0;
  const double g = u.z - slope * r_rate;
  if (!std::isfinite(g) || std::fabs(g) < kTolerance) return Round::failed;
  search.t = search.t - f / g;
  if (search.t <= t_min || !std::isfinite(search.t)) return Round::failed;
  return Round::next;
}

}  // namespace

std::array<std::optional<SurfaceHit>, kBatchLanes> intersect_aspheric_batch(const RayBatch& batch,
                                                                             const AsphericSurface& surface,
                                                                             double t_min) {
  std::array<std::optional<SurfaceHit>, kBatchLanes> hits;
  if (!surface_is_valid(surface)) return hits;
  const double sag0 = sag_height_and_slope(surface.sag, 0.0).height;
  const SagTerms terms = sag_terms(surface.sag);

  std::array<Search, kBatchLanes> searches{};
  Mask searching{};
  for (std::size_t l = 0; l < kBatchLanes; ++l) {
    if (!batch.active[l]) continue;
    if (const auto search = start_search(batch.rays[l], surface, t_min, sag0)) {
      searches[l] = *search;
      searching[l] = true;
    }
  }

  for (int round = 0; round < kNewtonRounds && any(searching); ++round) {
    Lanes x{}, y{}, z{}, r{};
    for (std::size_t l = 0; l < kBatchLanes; ++l) {
      if (!searching[l]) continue;
      const Search& s = searches[l];
      x[l] = s.p.x + s.u.x * s.t;
      y[l] = s.p.y + s.u.y * s.t;
      z[l] = s.p.z + s.u.z * s.t;
      r[l] = radial_distance(x[l], y[l]);
    }
    Lanes height, slope;
    sag_batch(surface.sag, terms, r, height, slope);
    for (std::size_t l = 0; l < kBatchLanes; ++l) {
      if (!searching[l]) continue;
      const Round end = finish_round(searches[l], surface, t_min, x[l], y[l], z[l], r[l], height[l], slope[l], hits[l]);
      if (end != Round::next) searching[l] = false;
    }
  }
  return hits;
}

void trace_prescription_batch(std::span<const SourcePhoton> photons, const TelescopePrescription& prescription,
                              std::span<PhotonPath> paths) {
  const std::size_t n = photons.size() < kBatchLanes ? photons.size() : kBatchLanes;
  const bool valid = prescription_is_valid(prescription);
  RayBatch batch;
  // Ends a lane's path with a status; the lane is traced no further.
  const auto end_lane = [&](std::size_t l, PathStatus status) {
    paths[l] = end_path(paths[l], status);
    batch.active[l] = false;
  };
  // Records a lane's hit and reflects its ray there, or ends it with `missed`.
  const auto reflect_lanes = [&](const std::array<std::optional<SurfaceHit>, kBatchLanes>& hits, PathStatus missed) {
    for (std::size_t l = 0; l < n; ++l) {
      if (!batch.active[l]) continue;
      if (!hits[l]) {
        end_lane(l, missed);
        continue;
      }
      add_point(paths[l], hits[l]->point, hits[l]->t);
      const auto after = reflect_ray(batch.rays[l], *hits[l]);
      if (!after) {
        end_lane(l, PathStatus::invalid_input);
        continue;
      }
      batch.rays[l] = *after;
    }
  };

  for (std::size_t l = 0; l < n; ++l) {
    const SourcePhoton& photon = photons[l];
    paths[l] = start_path(photon.photon_id, photon.origin);
    const auto u = normalize(photon.direction);
    if (!u || !valid || !is_finite(photon.origin)) {
      paths[l] = end_path(paths[l], PathStatus::invalid_input);
      continue;
    }
    batch.rays[l] = Ray{photon.origin, *u};
    batch.active[l] = true;
  }

  std::array<std::optional<SurfaceHit>, kBatchLanes> primary_hits;
  if (prescription.primary.sphere_radius_m) {
    for (std::size_t l = 0; l < n; ++l) {
      if (batch.active[l]) primary_hits[l] = intersect_primary(batch.rays[l], prescription.primary);
    }
  } else {
    primary_hits = intersect_aspheric_batch(batch, primary_surface(prescription.primary), kTolerance);
  }
  reflect_lanes(primary_hits, PathStatus::missed_primary);

  if (prescription.secondary) {
    reflect_lanes(intersect_aspheric_batch(batch, *prescription.secondary, kTolerance), PathStatus::missed_screen);
  }

  for (std::size_t l = 0; l < n; ++l) {
    if (!batch.active[l]) continue;
    const Ray& ray = batch.rays[l];
    const auto t_f = intersect_plane_z(ray, prescription.focal_plane_z_m);
    if (!t_f) {
      paths[l] = end_path(paths[l], PathStatus::missed_screen);
      continue;
    }
    const Vec3 focal_point = point_at(ray, *t_f);
    add_point(paths[l], focal_point, *t_f);
    // A NaN radius fails the comparison and counts as outside.
    const bool on_disc = std::hypot(focal_point.x, focal_point.y) <= prescription.focal_plane_radius_m;
    paths[l] = end_path(paths[l], on_disc ? PathStatus::detected : PathStatus::missed_screen);
  }
}

}  // namespace raylume
