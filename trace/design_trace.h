#pragma once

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

}  // namespace raylume
