// The long exactness check of the real writer, run by hand (it is not part of
// the suite): random bit patterns and log-uniform values, each compared with
// printf's %.17g, on every core.
//
//   cmake --build build --target raylume_real_format_long_check
//   ./build/tests/raylume_real_format_long_check [BIT_PATTERNS] [LOG_UNIFORM]
//
// Prints the values checked, the mismatches and the fallbacks taken; exits 1
// on any mismatch.
#include <algorithm>
#include <functional>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "model/real_format.h"

namespace {

struct Tally {
  std::uint64_t checked = 0;
  std::uint64_t mismatches = 0;
  std::uint64_t fallbacks = 0;
};

void check(double value, Tally& tally) {
  char mine[raylume::kRealScratchBytes];
  char theirs[64];
  raylume::RealFormatRoute route;
  char* end = raylume::format_real_traced(mine, value, route);
  *end = '\0';
  std::snprintf(theirs, sizeof theirs, "%.17g", value);
  ++tally.checked;
  if (route == raylume::RealFormatRoute::fallback) ++tally.fallbacks;
  if (std::strcmp(mine, theirs) != 0) {
    if (++tally.mismatches <= 10) std::fprintf(stderr, "mismatch: %a gives %s, printf %s\n", value, mine, theirs);
  }
}

void run_share(unsigned worker, std::uint64_t bit_patterns, std::uint64_t log_uniform, Tally& tally) {
  std::mt19937_64 random(0x5eed0000u + worker);
  for (std::uint64_t i = 0; i < bit_patterns; ++i) {
    const double value = std::bit_cast<double>(random());
    if (!std::isnan(value)) check(value, tally);
  }
  // Log-uniform over every magnitude a double can have.
  std::uniform_real_distribution<double> exponent(-323.0, 308.0);
  for (std::uint64_t i = 0; i < log_uniform; ++i) check(std::pow(10.0, exponent(random)), tally);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t bit_patterns = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000'000;
  const std::uint64_t log_uniform = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100'000'000;
  const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  std::vector<Tally> tallies(workers);
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    const std::uint64_t bits_share = bit_patterns / workers + (w < bit_patterns % workers ? 1 : 0);
    const std::uint64_t log_share = log_uniform / workers + (w < log_uniform % workers ? 1 : 0);
    threads.emplace_back(run_share, w, bits_share, log_share, std::ref(tallies[w]));
  }
  Tally total;
  for (unsigned w = 0; w < workers; ++w) {
    threads[w].join();
    total.checked += tallies[w].checked;
    total.mismatches += tallies[w].mismatches;
    total.fallbacks += tallies[w].fallbacks;
  }
  std::printf("checked %llu values (%llu random bit patterns less NaNs, %llu log-uniform): %llu mismatches, "
              "%llu fallbacks\n",
              static_cast<unsigned long long>(total.checked), static_cast<unsigned long long>(bit_patterns),
              static_cast<unsigned long long>(log_uniform), static_cast<unsigned long long>(total.mismatches),
              static_cast<unsigned long long>(total.fallbacks));
  return total.mismatches == 0 ? 0 : 1;
}
