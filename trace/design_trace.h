#pragma once

#include <optional>

#include "model/ray.h"
#include "model/records.h"
#include "trace/design.h"

namespace raylume {

// Follows one photon through a design: to the primary (for a segmented one,
// to the facet it meets, which reflects it with the dish's roughness; in a
// gap or beyond the last facet it misses the primary), for a two-mirror
// design on to the secondary, then to the focal surface, where it is
// detected within its radius. Every leg (incoming, after the primary, after
// the secondary) is tested against the obscurations and, when the mirrors
// are opaque, the incoming leg against the secondary's back and the last
// against the primary's; the first thing met ends the path at the hit point
// as blocked_obscurer. The path carries the photon's id and wavelength. With
// transparent mirrors, no obscurations and a focal plane every step is
// raylume_vadi's trace, to the last bit.
PhotonPath trace_design_photon(const SourcePhoton& photon, const Design& design);

// The share of a traced photon's light that arrived: for a detected photon
// the product of the reflectivities of the mirrors on its way at its
// wavelength (1 when they reflect everything), for any other 0.
double path_throughput(const PhotonPath& path, const Design& design);

// ---- The trace's stages ------------------------------------------------------
// trace_design_photon is these in sequence. Each stage is handed the mirror
// crossings it needs rather than searching for them, so that a trace of
// several photons may search for all of theirs at once and still run every
// other step as the one-photon trace does.

// A photon's trace part way: its path so far and the ray it follows now.
// Once ended, the path is final and the ray means nothing.
struct DesignTrace {
  PhotonPath path;
  Ray ray;
  bool ended = false;
};

// The photon at its origin, its ray along the unit direction; ended as
// invalid_input when it has no direction or no finite origin.
DesignTrace start_design_trace(const SourcePhoton& photon);

// Where the ray meets the primary: a facet of a segmented one, or the
// monolithic mirror.
std::optional<SurfaceHit> intersect_primary_of(const Ray& ray, const Design& design);

// True when the mirrors are opaque and there is a secondary: then the
// incoming leg may meet the secondary's back and the last leg the primary's,
// and the stages need those crossings.
bool has_mirror_backs(const Design& design);

// The incoming leg, up to the primary and off it. primary_hit is
// intersect_primary_of(trace.ray, design); secondary_back, where
// has_mirror_backs, the distance to intersect_mirror(trace.ray,
// *design.secondary), else nothing.
DesignTrace leave_primary(DesignTrace trace, const Design& design, const std::optional<SurfaceHit>& primary_hit,
                          const std::optional<double>& secondary_back);

// The leg from the primary to the secondary and off it, for a design with a
// secondary. secondary_hit is intersect_mirror(trace.ray, *design.secondary).
DesignTrace leave_secondary(DesignTrace trace, const Design& design, const std::optional<SurfaceHit>& secondary_hit);

// The last leg, down to the focal surface: the finished path. primary_back,
// where has_mirror_backs, is the distance to intersect_primary_of(trace.ray,
// design), else nothing.
PhotonPath reach_focal_surface(const DesignTrace& trace, const Design& design,
                               const std::optional<double>& primary_back);

// The distance along the ray to a crossing, or none.
inline std::optional<double> distance_to(const std::optional<SurfaceHit>& hit) {
  return hit ? std::optional<double>(hit->t) : std::nullopt;
}

}  // namespace raylume
