#pragma once

// The random comparison of the batch trace with the one-photon trace, shared
// by the unit test (a modest count) and the long check run by hand.

#include <cstdint>
#include <string>
#include <vector>

#include "model/records.h"

namespace raylume::testing {

struct BatchCheckTally {
  std::uint64_t photons = 0;   // paths compared, trace against batch trace
  std::uint64_t searches = 0;  // surface searches compared
  std::uint64_t mismatches = 0;
  std::vector<std::string> first_mismatches;  // a description of the first few
};

// `rounds` rounds from the seed: each traces one batch of random photons
// (valid, invalid, NaN, infinite, missing) through a built-in or a perturbed
// design, and searches one batch of random rays on a random surface, and
// compares every field of every lane bit for bit with the one-photon functions.
BatchCheckTally check_random_batches(std::uint64_t seed, std::uint64_t rounds);

// Every photon of each design's beam at several fields (on the axis, 0.5, 1,
// 3 and 10 degrees), count photons a beam, traced in batches and one by one.
BatchCheckTally check_design_beams(std::uint64_t count);

// Equal as stored bits, field by field: tells -0 from 0 and NaNs by their
// payload.
bool same_path(const PhotonPath& a, const PhotonPath& b);

// `count` random photons from the seed over an aperture of that radius, of
// every kind the trace can be handed (NaN, infinite and zero directions,
// near-flat ones, origins far off or below the mirrors), numbered from
// first_id.
std::vector<SourcePhoton> random_photons(std::uint64_t seed, std::size_t count, double aperture_m,
                                         std::uint64_t first_id = 0);

}  // namespace raylume::testing
