#pragma once

#include <ostream>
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
std::vector<SourcePhoton> laser_photons(std::uint64_t count, double divergence_deg);
std::vector<SourcePhoton> vadi_photons(std::uint64_t count, const TelescopePrescription& design, double field_x_deg);

// The straightforward row writer that the program's is measured against: an
// ostream with precision 17 and operator<<, column by column.
void write_row_with_ostream(std::ostream& out, const SourcePhoton& photon, const PhotonPath& path);

}  // namespace raylume::bench
