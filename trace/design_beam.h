#pragma once

#include <cstdint>
#include <optional>

#include "model/records.h"
#include "model/sampling.h"
#include "trace/design.h"
#include "trace/spectrum.h"

namespace raylume {

// The parallel beam of a run through a design. On the axis it is
// raylume_vadi's beam. Filled, it starts on the same plane, from a disc moved
// across so that, seen along the beam, it covers the primary's whole annulus
// (its rim, which it meets exactly, and its inner part, for which it widens
// where the primary's depth needs more at steep angles): no photon misses the
// primary because of where the beam started, and the start height changes
// nothing. Either way every photon lies on one plane wavefront through
// (0, 0, start height) at time 0.
struct DesignBeam {
  ParallelBeam beam;  // the spiral over a disc of beam.radius, centred on the axis
  double center_x_m = 0.0;
  double center_y_m = 0.0;
  double area_m2 = 0.0;  // across the beam: the disc's area times cos(angle)
  // Photon i's wavelength: the one of the beam's parameters, or sampled from
  // this spectrum at spectrum_share(i).
  const Spectrum* spectrum = nullptr;
};

// Nothing when the inputs give no photons (as parallel_beam).
std::optional<DesignBeam> design_beam(std::uint64_t count, const ParallelBeamParams& params, const Design& design,
                                      const Spectrum* spectrum = nullptr);

// Photon i of the beam.
SourcePhoton design_beam_photon(const DesignBeam& beam, std::uint64_t i);

}  // namespace raylume
