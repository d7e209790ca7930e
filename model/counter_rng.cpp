/*
 * Runs Philox 4x32-10 and turns its blocks into uniform and Gaussian pairs. random_block packs a
 * stream's subject, stream and block number into the counter and its seed into the key. Each block
 * is therefore a pure function of those values and can be drawn in any order.
 */
#include "model/counter_rng.h"

#include <cmath>

#include "model/units.h"

namespace raylume {
namespace {

// The multipliers and the key's Weyl steps of Philox 4x32, as published.
constexpr std::uint32_t kMultiplier0 = 0xD2511F53u;
constexpr std::uint32_t kMultiplier1 = 0xCD9E8D57u;
constexpr std::uint32_t kKeyStep0 = 0x9E3779B9u;
constexpr std::uint32_t kKeyStep1 = 0xBB67AE85u;
constexpr int kRounds = 10;

// 2^-52: one step of a 52-bit fraction. (With 53 bits the middle of the top
// step, 1 - 2^-54, would round to 1.)
constexpr double kFractionStep = 1.0 / 4503599627370496.0;

// Multiplies two 32-bit words into 64 bits each; the high halves are mixed with the other two
// words and the round key, and the low halves pass through unchanged.
PhiloxCounter philox_round(const PhiloxCounter& c, const PhiloxKey& key) {
  const std::uint64_t product0 = std::uint64_t{kMultiplier0} * c[0];
  const std::uint64_t product1 = std::uint64_t{kMultiplier1} * c[2];
  const auto high0 = static_cast<std::uint32_t>(product0 >> 32);
  const auto low0 = static_cast<std::uint32_t>(product0);
  const auto high1 = static_cast<std::uint32_t>(product1 >> 32);
  const auto low1 = static_cast<std::uint32_t>(product1);
  return {high1 ^ c[1] ^ key[0], low1, high0 ^ c[3] ^ key[1], low0};
}

double unit_fraction(std::uint32_t high, std::uint32_t low) {
  const std::uint64_t bits = (std::uint64_t{high} << 32) | low;
  // Keeps the top 52 bits and adds a half step, so the result lies strictly inside (0,1). Zero
  // bits give 2^-53, and all ones give 1 - 2^-53.
  return (static_cast<double>(bits >> 12) + 0.5) * kFractionStep;
}

}  // namespace

PhiloxBlock philox4x32_10(PhiloxCounter counter, PhiloxKey key) {
  for (int round = 0; round < kRounds; ++round) {
    // The key is stepped before every round but the first, so the first round uses the key as
    // given.
    if (round > 0) {
      key[0] += kKeyStep0;
      key[1] += kKeyStep1;
    }
    counter = philox_round(counter, key);
  }
  return counter;
}

PhiloxBlock random_block(const RandomStream& where, std::uint32_t block) {
  const PhiloxCounter counter{static_cast<std::uint32_t>(where.subject),
                              static_cast<std::uint32_t>(where.subject >> 32), where.stream, block};
  const PhiloxKey key{static_cast<std::uint32_t>(where.seed), static_cast<std::uint32_t>(where.seed >> 32)};
  return philox4x32_10(counter, key);
}

std::array<double, 2> uniform_pair(const PhiloxBlock& block) {
  return {unit_fraction(block[0], block[1]), unit_fraction(block[2], block[3])};
}

std::array<double, 2> gaussian_pair(const PhiloxBlock& block) {
  const auto [u1, u2] = uniform_pair(block);
  // Box-Muller. u1 is never 0, so the logarithm is finite.
  const double radius = std::sqrt(-2.0 * std::log(u1));
  const double angle = (u2 + u2) * kPi;
  return {radius * std::cos(angle), radius * std::sin(angle)};
}

}  // namespace raylume
