#pragma once

#include <cstdint>

#include "model/records.h"
#include "prescription/telescopes.h"

namespace raylume {

// Follows one photon to the primary, for a two-mirror design on to the
// secondary, then to the focal plane, where it is detected on the disc.
// Nothing obstructs the photon; every problem becomes a status.
PhotonPath trace_prescription_photon(const SourcePhoton& photon, std::uint64_t photon_id,
                                     const TelescopePrescription& prescription);

}  // namespace raylume
