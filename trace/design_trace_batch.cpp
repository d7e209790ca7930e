#include "trace/design_trace_batch.h"

#include <algorithm>
#include <array>

#include "prescription/surface.h"
#include "trace/design_trace.h"

namespace raylume {
namespace {

using Crossings = std::array<std::optional<SurfaceHit>, kBatchLanes>;
using Distances = std::array<std::optional<double>, kBatchLanes>;
using Traces = std::array<DesignTrace, kBatchLanes>;

// The lanes still being traced, each at its current ray.
RayBatch going(const Traces& traces, std::size_t n) {
  RayBatch batch;
  for (std::size_t l = 0; l < n; ++l) {
    batch.rays[l] = traces[l].ray;
    batch.active[l] = !traces[l].ended;
  }
  return batch;
}

// intersect_mirror for every active lane. A mirror of the polynomial alone
// is searched as intersect_mirror searches it, by intersect_aspheric, whose
// batch finds the same crossings; a sphere or a conic lane by lane.
Crossings mirror_crossings(const RayBatch& batch, const Mirror& mirror) {
  if (const auto surface = polynomial_surface(mirror)) return intersect_aspheric_batch(batch, *surface, kTolerance);
  Crossings hits;
  for (std::size_t l = 0; l < kBatchLanes; ++l) {
    if (batch.active[l]) hits[l] = intersect_mirror(batch.rays[l], mirror);
  }
  return hits;
}

// intersect_primary_of for every active lane: facets lane by lane.
Crossings primary_crossings(const RayBatch& batch, const Design& design) {
  if (!design.facets) return mirror_crossings(batch, design.primary);
  Crossings hits;
  for (std::size_t l = 0; l < kBatchLanes; ++l) {
    if (batch.active[l]) hits[l] = intersect_primary_of(batch.rays[l], design);
  }
  return hits;
}

Distances distances_to(const Crossings& hits) {
  Distances distances;
  for (std::size_t l = 0; l < kBatchLanes; ++l) distances[l] = distance_to(hits[l]);
  return distances;
}

}  // namespace

void trace_design_batch(std::span<const SourcePhoton> photons, const Design& design, std::span<PhotonPath> paths) {
  const std::size_t n = std::min(photons.size(), kBatchLanes);
  const bool backs = has_mirror_backs(design);
  Traces traces;
  for (std::size_t l = 0; l < n; ++l) traces[l] = start_design_trace(photons[l]);

  RayBatch batch = going(traces, n);
  const Crossings primary_hits = primary_crossings(batch, design);
  const Distances secondary_backs = backs ? distances_to(mirror_crossings(batch, *design.secondary)) : Distances{};
  for (std::size_t l = 0; l < n; ++l) {
    if (!traces[l].ended) traces[l] = leave_primary(traces[l], design, primary_hits[l], secondary_backs[l]);
  }

  if (design.secondary) {
    batch = going(traces, n);
    const Crossings secondary_hits = mirror_crossings(batch, *design.secondary);
    for (std::size_t l = 0; l < n; ++l) {
      if (!traces[l].ended) traces[l] = leave_secondary(traces[l], design, secondary_hits[l]);
    }
  }

  batch = going(traces, n);
  const Distances primary_backs = backs ? distances_to(primary_crossings(batch, design)) : Distances{};
  for (std::size_t l = 0; l < n; ++l) {
    paths[l] = traces[l].ended ? traces[l].path : reach_focal_surface(traces[l], design, primary_backs[l]);
  }
}

}  // namespace raylume
