#pragma once

#include "model/records.h"
#include "trace/design.h"

namespace raylume {

// Follows one photon through a design: to the primary, for a two-mirror
// design on to the secondary, then to the focal plane, where it is detected
// on the disc. Every leg (incoming, after the primary, after the secondary)
// is tested against the obscurations, and the first one met ends the path at
// the hit point as blocked_obscurer. The path carries the photon's id and
// wavelength. Without obscurations every step is raylume_vadi's trace, to the
// last bit.
PhotonPath trace_design_photon(const SourcePhoton& photon, const Design& design);

}  // namespace raylume
