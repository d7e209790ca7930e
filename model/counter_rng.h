#pragma once

#include <array>
#include <cstdint>

namespace raylume {

// Random numbers that depend on nothing but where they are used: Philox
// 4x32 with 10 rounds (Salmon, Moraes, Dror and Shaw, "Parallel random
// numbers: as easy as 1, 2, 3", SC 2011), a counter-based generator. A block
// of 128 random bits is a pure function of a 128-bit counter and a 64-bit
// key, so the numbers one photon or one facet gets are the same on every
// thread, in every order, on every run.
using PhiloxCounter = std::array<std::uint32_t, 4>;
using PhiloxKey = std::array<std::uint32_t, 2>;
using PhiloxBlock = std::array<std::uint32_t, 4>;

PhiloxBlock philox4x32_10(PhiloxCounter counter, PhiloxKey key);

// Where a block of random numbers is used: the design's seed is the key; the
// counter holds the subject (a facet's number, a photon's id), the stream
// (what the numbers are for) and the block's number within it.
struct RandomStream {
  std::uint64_t seed = 0;
  std::uint64_t subject = 0;
  std::uint32_t stream = 0;
};

// Block number `block` of the stream: the counter (subject low word, subject
// high word, stream, block) under the key (seed low word, seed high word).
PhiloxBlock random_block(const RandomStream& where, std::uint32_t block);

// Two doubles uniform in (0, 1), each from the top 52 bits of 64 of the
// block, taken at the middle of their step so that neither is ever 0 or 1.
std::array<double, 2> uniform_pair(const PhiloxBlock& block);

// Two independent standard normal values from one block, by the Box-Muller
// transform of its uniform pair.
std::array<double, 2> gaussian_pair(const PhiloxBlock& block);

}  // namespace raylume
