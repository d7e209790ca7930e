#include "trace/design_optics.h"

#include <cmath>

#include "trace/design_trace.h"

namespace raylume {
namespace {

// A design whose mirrors stop nothing: no obscurations, no holes, no backs,
// no edge but far beyond the apertures, and a detector without edge.
Design first_order(Design design) {
  // A segmented primary's facets are aimed as the paraboloid of its focal
  // length would reflect (its middle facet, near the axis, is that
  // paraboloid's osculating sphere): their first-order optics are its.
  if (design.facets) {
    design.primary.sphere_radius_m.reset();
    design.primary.conic = ConicSag{2.0 * design.facets->surface.focal_length_m, -1.0};
    design.primary.sag = SagPolynomial{{}, 1.0};
    design.facets.reset();
  }
  const double reach = 100.0 * (design.primary.outer_radius_m + design.focal.radius_m);
  design.obscurations.clear();
  design.opaque_mirrors = false;
  design.primary = without_annulus(design.primary, reach);
  if (design.secondary) design.secondary = without_annulus(*design.secondary, reach);
  design.focal.radius_m = reach;
  return design;
}

// The ray that leaves the last mirror, for a photon from above along u
// through the point (x, y) of the primary's vertex plane.
std::optional<PhotonPath> traced(const Design& design, const Vec3& at, const Vec3& u) {
  SourcePhoton photon;
  photon.origin = at - ((design.start_height_m - at.z) / -u.z) * u;
  photon.direction = u;
  photon.wavelength_nm = 400.0;
  const PhotonPath path = trace_design_photon(photon, design);
  if (path.status != PathStatus::detected) return std::nullopt;
  return path;
}

}  // namespace

std::optional<double> paraxial_focal_length(const Design& given) {
  const Design design = first_order(given);
  // Small enough that third-order terms change the figure in its ninth
  // digit, large enough to keep the rounding of the trace far below that.
  const double h = 1e-4 * given.primary.outer_radius_m;
  const auto path = traced(design, {h, 0.0, design.primary.vertex_z_m}, {0.0, 0.0, -1.0});
  if (!path) return std::nullopt;
  const int last = path->point_count - 1;
  const Vec3 leg = path->points[last] - path->points[last - 1];
  // Light that leaves parallel, to the rounding of the trace, has no focal
  // length: a slope a million times below h / (1 km) is such rounding.
  const double slope = std::fabs(leg.x / leg.z);
  if (!(slope > h * 1e-9) || !std::isfinite(slope)) return std::nullopt;
  return h / slope;
}

std::optional<Vec3> chief_ray_landing(const Design& given, const Vec3& direction) {
  const Design design = first_order(given);
  const auto path = traced(design, {0.0, 0.0, design.primary.vertex_z_m}, direction);
  if (!path) return std::nullopt;
  return path->points[path->point_count - 1];
}

}  // namespace raylume
