#pragma once

#include <optional>
#include <string>
#include <vector>

#include "prescription/telescopes.h"
#include "trace/obscuration.h"

namespace raylume {

// A telescope as raylume_trace traces it: read from a design file, or made
// from a built-in prescription. A plain value: it may be copied and moved.
struct Design {
  std::string name;
  double start_height_m = kBeamStartHeightM;  // the beam's start disc
  PrimaryMirror primary;
  std::optional<AsphericSurface> secondary;
  double focal_plane_z_m = 0.0;
  double focal_plane_radius_m = 0.0;
  std::vector<Obscuration> obscurations;
};

// A built-in prescription as a design, which traces to raylume_vadi's paths.
Design design_of(const TelescopePrescription& prescription);

}  // namespace raylume
