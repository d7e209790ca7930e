// The long check of the batch trace against the one-photon trace, run by
// hand (the suite runs a modest count): random batches and the designs'
// beams, every field of every lane compared bit for bit.
//
//   cmake --build build --target raylume_prescription_batch_long_check
//   ./build/tests/raylume_prescription_batch_long_check [ROUNDS] [BEAM_PHOTONS]
//
// Prints the paths and searches compared and the mismatches; exits 1 on any.
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/prescription_batch_check.h"

int main(int argc, char** argv) {
  using raylume::testing::BatchCheckTally;
  const std::uint64_t rounds = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
  const std::uint64_t beam_photons = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<BatchCheckTally> tallies(threads + 1);
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      tallies[i] = raylume::testing::check_random_batches(1000 + i, rounds / threads + (i < rounds % threads));
    });
  }
  tallies[threads] = raylume::testing::check_design_beams(beam_photons);
  for (std::thread& w : workers) w.join();
  BatchCheckTally total;
  for (const BatchCheckTally& t : tallies) {
    total.photons += t.photons;
    total.searches += t.searches;
    total.mismatches += t.mismatches;
    for (const auto& what : t.first_mismatches) std::printf("mismatch: %s\n", what.c_str());
  }
  std::printf("paths compared: %llu\nsurface searches compared: %llu\nmismatches: %llu\n",
              static_cast<unsigned long long>(total.photons), static_cast<unsigned long long>(total.searches),
              static_cast<unsigned long long>(total.mismatches));
  return total.mismatches == 0 ? 0 : 1;
}
