// The long check of the Newton searches' radial distance against the C
// library's hypot, run by hand (it is not part of the suite): PAIRS pairs of
// each kind, on every core.
//
//   cmake --build build --target raylume_radial_distance_long_check
//   ./build/tests/raylume_radial_distance_long_check [PAIRS]
//
// Prints the pairs checked and the mismatches; exits 1 on any mismatch.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "model/radial_distance.h"
#include "tests/radial_distance_pairs.h"

namespace {

struct Tally {
  std::uint64_t checked = 0;
  std::uint64_t mismatches = 0;
};

void run_share(unsigned worker, std::uint64_t pairs, Tally& tally) {
  std::mt19937_64 random(0xd15c0000u + worker);
  for (int kind = 0; kind < raylume::testing::kPairKinds; ++kind) {
    for (std::uint64_t i = 0; i < pairs; ++i) {
      const auto [x, y] = raylume::testing::random_pair(kind, random);
      ++tally.checked;
      if (!raylume::testing::same_double(raylume::radial_distance(x, y), std::hypot(x, y)) &&
          ++tally.mismatches <= 10) {
        std::fprintf(stderr, "mismatch: %a, %a\n", x, y);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t pairs = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200'000'000;
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<Tally> tallies(workers);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back(run_share, w, pairs / workers + (w < pairs % workers ? 1 : 0), std::ref(tallies[w]));
  }
  Tally total;
  for (unsigned w = 0; w < workers; ++w) {
    threads[w].join();
    total.checked += tallies[w].checked;
    total.mismatches += tallies[w].mismatches;
  }
  std::printf("checked %" PRIu64 " pairs (%" PRIu64 " of each of %d kinds): %" PRIu64 " mismatches\n", total.checked,
              pairs, raylume::testing::kPairKinds, total.mismatches);
  return total.mismatches == 0 ? 0 : 1;
}
