#pragma once

#include <cstdint>

#include "model/records.h"
#include "reference/scene.h"

namespace raylume {

// Follows one photon through the reference scene: it is blocked before the
// mirror, misses it, or is reflected once and ends at an obstacle or on the
// focal plane. Bad input becomes invalid_input; nothing else can fail.
PhotonPath trace_reference_photon(const SourcePhoton& photon, std::uint64_t photon_id, const ReferenceScene& scene);

}  // namespace raylume
