#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "model/geometry.h"
#include "model/ray.h"
#include "model/records.h"
#include "prescription/telescopes.h"

namespace raylume {

// Photons traced side by side. Each Newton round is a chain of dependent
// multiplies and adds whose order the path file fixes; lanes give the core
// independent chains to overlap while one waits on another's latency.
inline constexpr std::size_t kBatchLanes = 4;

// Rays searched side by side; a lane that is not active is not searched.
struct RayBatch {
  std::array<Ray, kBatchLanes> rays{};
  std::array<bool, kBatchLanes> active{};
};

// For every active lane, exactly intersect_aspheric(rays[lane], surface,
// t_min), bit for bit: newton_crossing's steps in its order, lane by lane;
// nothing for the others. Lanes whose search ends early wait, masked, for the
// rest.
std::array<std::optional<SurfaceHit>, kBatchLanes> intersect_aspheric_batch(const RayBatch& batch,
                                                                             const AsphericSurface& surface,
                                                                             double t_min);

// Traces up to kBatchLanes photons at once: paths[i] is exactly
// trace_prescription_photon(photons[i], photons[i].photon_id, prescription),
// bit for bit. paths holds at least as many paths as there are photons.
void trace_prescription_batch(std::span<const SourcePhoton> photons, const TelescopePrescription& prescription,
                              std::span<PhotonPath> paths);

}  // namespace raylume
