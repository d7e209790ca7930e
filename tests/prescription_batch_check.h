#pragma once

// The random comparison of the batch trace with the one-photon trace, shared
// by the unit test (a modest count) and the long check run by hand.

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace raylume::testing
