#pragma once

#include <cstdint>
#include <span>

#include "model/records.h"
#include "prescription/obscuration.h"
#include "prescription/telescopes.h"

namespace raylume {

// Follows one photon to the primary, for a two-mirror design on to the
// secondary, then to the focal plane, where it is detected on the disc.
// Nothing obstructs the photon; every problem becomes a status.
PhotonPath trace_prescription_photon(const SourcePhoton& photon, std::uint64_t photon_id,
                                     const TelescopePrescription& prescription);

// The same trace with obscurations in the beam: every leg (incoming, after
// the primary, after the secondary) is tested against them, and the first
// one met ends the path at the hit point as blocked_obscurer. With none it is
// trace_prescription_photon exactly.
PhotonPath trace_obscured_photon(const SourcePhoton& photon, std::uint64_t photon_id,
                                 const TelescopePrescription& prescription,
                                 std::span<const Obscuration> obscurations);

}  // namespace raylume
