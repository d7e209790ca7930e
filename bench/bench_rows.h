#pragma once

#include <vector>

#include "model/records.h"
#include "prescription/telescopes.h"

namespace raylume::bench {

// A photon with the path it traced to, as the driver hands them to the writer.
struct TracedRow {
  SourcePhoton photon;
  PhotonPath path;
};

// Rows from real runs: the default reference run, then all four designs on
// axis and at one degree, so every status and point count is represented.
const std::vector<TracedRow>& realistic_rows();

std::vector<SourcePhoton> star_photons(std::uint64_t count);
std::vector<SourcePhoton> vadi_photons(std::uint64_t count, const TelescopePrescription& design, double field_x_deg);

}  // namespace raylume::bench
