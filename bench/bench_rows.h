#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <span>
#include <vector>

#include "model/records.h"
#include "prescription/prescription_batch.h"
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

// Every photon traced kBatchLanes at a time by trace_batch(photons, paths),
// as the programs trace them; the paths kept from the compiler's view.
template <class TraceBatch>
void trace_in_batches(const std::vector<SourcePhoton>& photons, TraceBatch&& trace_batch) {
  std::array<PhotonPath, kBatchLanes> paths;
  for (std::size_t begin = 0; begin < photons.size(); begin += kBatchLanes) {
    const std::size_t n = std::min(kBatchLanes, photons.size() - begin);
    trace_batch(std::span<const SourcePhoton>(photons.data() + begin, n), std::span<PhotonPath>(paths.data(), n));
    benchmark::DoNotOptimize(paths);
  }
}

// The straightforward row writer that the program's is measured against: an
// ostream with precision 17 and operator<<, column by column.
void write_row_with_ostream(std::ostream& out, const SourcePhoton& photon, const PhotonPath& path);

}  // namespace raylume::bench
