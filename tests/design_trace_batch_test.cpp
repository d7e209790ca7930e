// The batch trace of raylume_trace against its one-photon trace: every
// design it may be handed (monolithic and faceted primaries, spheres, conics
// and polynomials, opaque and transparent mirrors, obscurations, a curved
// focal surface), beams at several fields and random rays, each photon in
// every lane position and group size, compared bit for bit.
#include "trace/design_trace_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "model/units.h"
#include "prescription/telescopes.h"
#include "tests/prescription_batch_check.h"
#include "trace/design_beam.h"
#include "trace/design_file.h"
#include "trace/design_trace.h"
#include "trace/trace_run.h"

namespace raylume {
namespace {

using testing::random_photons;
using testing::same_path;

struct NamedDesign {
  std::string name;
  Design design;
};

// Every example design file, the built-ins as raylume_vadi traces them, and
// the built-ins with opaque mirrors and a filled beam (whose backs are
// searched on polynomial mirrors).
std::vector<NamedDesign> designs() {
  std::vector<NamedDesign> all;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(RAYLUME_SOURCE_DIR) + "/docs/designs")) {
    if (entry.path().extension() == ".toml") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    auto read = read_design_file(file.string());
    if (const auto* error = std::get_if<DesignError>(&read)) {
      ADD_FAILURE() << error->message;
      continue;
    }
    all.push_back({file.filename().string(), std::get<Design>(std::move(read))});
  }
  for (const TelescopePrescription& prescription : kPrescriptions) {
    const Design built_in = design_of(prescription);
    all.push_back({built_in.name, built_in});
    Design opaque = built_in;
    opaque.opaque_mirrors = true;
    opaque.beam = BeamStart::filled;
    all.push_back({built_in.name + ", opaque, filled beam", opaque});
  }
  return all;
}

// Mismatches found, with the first few described.
struct Tally {
  std::uint64_t compared = 0;
  std::uint64_t mismatches = 0;
  std::vector<std::string> first;

  void note(bool same, const std::string& what) {
    ++compared;
    if (same) return;
    ++mismatches;
    if (first.size() < 8) first.push_back(what);
  }
};

std::string first_mismatches(const Tally& tally) {
  std::string text;
  for (const std::string& what : tally.first) text += "\n  " + what;
  return text;
}

// Traces the photons in groups of every size from 1 to kBatchLanes (the last
// group of each may be short) and compares each lane with the one-photon trace.
void compare_groupings(Tally& tally, const std::string& what, const std::vector<SourcePhoton>& photons,
                       const Design& design) {
  std::vector<PhotonPath> one;
  for (const SourcePhoton& photon : photons) one.push_back(trace_design_photon(photon, design));
  std::array<PhotonPath, kBatchLanes> paths;
  for (std::size_t size = 1; size <= kBatchLanes; ++size) {
    for (std::size_t begin = 0; begin < photons.size(); begin += size) {
      const std::size_t n = std::min(size, photons.size() - begin);
      paths.fill(PhotonPath{});
      trace_design_batch(std::span<const SourcePhoton>(photons.data() + begin, n), design,
                         std::span<PhotonPath>(paths.data(), n));
      for (std::size_t l = 0; l < n; ++l) {
        tally.note(same_path(paths[l], one[begin + l]), what + ", photon " + std::to_string(begin + l) + ", lane " +
                                                            std::to_string(l) + " of " + std::to_string(n));
      }
    }
  }
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_photon(const SourcePhoton& a, const SourcePhoton& b) {
  return a.photon_id == b.photon_id && same_bits(a.origin.x, b.origin.x) && same_bits(a.origin.y, b.origin.y) &&
         same_bits(a.origin.z, b.origin.z) && same_bits(a.direction.x, b.direction.x) &&
         same_bits(a.direction.y, b.direction.y) && same_bits(a.direction.z, b.direction.z) &&
         same_bits(a.wavelength_nm, b.wavelength_nm) && same_bits(a.emission_time_ns, b.emission_time_ns) &&
         same_bits(a.source_weight, b.source_weight);
}

// The first photons of each design's beam at fields on both axes: traced
// in every grouping, and as raylume_trace's chunks make and trace them.
TEST(DesignTraceBatch, BeamsTraceAsOnePhotonAtATime) {
  constexpr std::uint64_t kPhotons = 2003;  // not a whole number of groups
  struct Field {
    double x_deg;
    double y_deg;
  };
  constexpr Field kFields[] = {{0.0, 0.0}, {0.5, 0.0}, {1.0, 0.0}, {3.0, 0.0}, {10.0, 0.0},
                               {0.0, 0.5}, {0.0, 1.0}, {0.0, 3.0}, {0.0, 10.0}, {-1.0, 3.0}};
  Tally paths;
  Tally rows;
  for (const NamedDesign& named : designs()) {
    const Design& design = named.design;
    for (const Field& field : kFields) {
      const std::string what = named.name + " at (" + std::to_string(field.x_deg) + ", " +
                               std::to_string(field.y_deg) + ") degrees";
      const ParallelBeamParams params{field.x_deg * kDegreesToRadians, field.y_deg * kDegreesToRadians,
                                      design.start_height_m, 400.0};
      const auto beam = design_beam(kPhotons, params, design);
      if (!beam) {
        ADD_FAILURE() << what << ": no beam";
        continue;
      }
      std::vector<SourcePhoton> photons;
      for (std::uint64_t i = 0; i < kPhotons; ++i) photons.push_back(design_beam_photon(*beam, i));
      compare_groupings(paths, what, photons, design);

      for (std::uint64_t first = 0; first < kPhotons; first += kBatchLanes) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBatchLanes, kPhotons - first));
        const auto group = trace_beam_photons(*beam, design, first, n);
        for (std::size_t l = 0; l < n; ++l) {
          const TracedPhoton one = trace_beam_photon(*beam, design, first + l);
          rows.note(same_photon(group[l].photon, one.photon) && same_path(group[l].path, one.path) &&
                        same_bits(group[l].throughput, one.throughput),
                    what + ", row " + std::to_string(first + l));
        }
      }
    }
  }
  EXPECT_GT(paths.compared, 1000000u);
  EXPECT_EQ(paths.mismatches, 0u) << first_mismatches(paths);
  EXPECT_EQ(rows.mismatches, 0u) << first_mismatches(rows);
}

// Random photons of every kind (NaN, infinite and zero directions, rays
// that miss or start below the mirrors) through every design.
TEST(DesignTraceBatch, RandomRaysTraceAsOnePhotonAtATime) {
  Tally tally;
  std::uint64_t seed = 1;
  for (const NamedDesign& named : designs()) {
    const auto photons = random_photons(seed++, 1501, named.design.primary.outer_radius_m);
    compare_groupings(tally, named.name + ", random photons", photons, named.design);
  }
  EXPECT_EQ(tally.mismatches, 0u) << first_mismatches(tally);
}

}  // namespace
}  // namespace raylume
