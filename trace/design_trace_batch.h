#pragma once

#include <span>

#include "model/records.h"
#include "prescription/prescription_batch.h"
#include "trace/design.h"

namespace raylume {

// Traces 1 to kBatchLanes photons at once: paths[i] is exactly
// trace_design_photon(photons[i], design), bit for bit. The searches on a
// mirror of the polynomial alone (SST's and SCT's, whose dependent Newton
// chains dominate their trace) run side by side, all lanes still going
// searched together; every other step is the one-photon trace's, lane by
// lane. Photons beyond kBatchLanes are not traced; paths holds at least as
// many paths as there are photons traced.
void trace_design_batch(std::span<const SourcePhoton> photons, const Design& design, std::span<PhotonPath> paths);

}  // namespace raylume
