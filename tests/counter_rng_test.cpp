#include "model/counter_rng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace raylume {
namespace {

// The known-answer vectors published with the generator.
TEST(Philox, GivesThePublishedBlocks) {
  struct Case {
    const char* name;
    PhiloxCounter counter;
    PhiloxKey key;
    PhiloxBlock block;
  };
  const Case cases[] = {
      {"zeros", {0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
      {"ones",
       {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
       {0xffffffff, 0xffffffff},
       {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
      {"digits of pi",
       {0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
       {0xa4093822, 0x299f31d0},
       {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(philox4x32_10(c.counter, c.key), c.block);
  }
}

// The seed is the key, and the subject, stream and block make the counter,
// each word in its own place: no two uses share a block.
TEST(Philox, EveryPartOfAStreamHasItsOwnWord) {
  const RandomStream where{0x0123456789abcdefULL, 0xfedcba9876543210ULL, 7};
  EXPECT_EQ(random_block(where, 3), philox4x32_10({0x76543210, 0xfedcba98, 7, 3}, {0x89abcdef, 0x01234567}));
  std::set<PhiloxBlock> blocks;
  for (const RandomStream& other : {where, RandomStream{where.seed + 1, where.subject, where.stream},
                                    RandomStream{where.seed, where.subject + 1, where.stream},
                                    RandomStream{where.seed, where.subject + (1ULL << 32), where.stream},
                                    RandomStream{where.seed, where.subject, where.stream + 1}}) {
    blocks.insert(random_block(other, 3));
    blocks.insert(random_block(other, 4));
  }
  EXPECT_EQ(blocks.size(), 10u);
}

TEST(Philox, UniformValuesNeverReachZeroOrOne) {
  const auto low = uniform_pair({0, 0, 0, 0});
  const auto high = uniform_pair({0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff});
  EXPECT_EQ(low[0], std::ldexp(0.5, -52));
  EXPECT_EQ(low[1], std::ldexp(0.5, -52));
  EXPECT_EQ(high[0], 1.0 - std::ldexp(0.5, -52));
  EXPECT_EQ(high[1], 1.0 - std::ldexp(0.5, -52));
}

// Over 10^5 blocks the Gaussian pairs have the moments of two independent
// standard normal values. Each bound is about five standard errors of its
// estimate (the seed is fixed, so the figures are too).
TEST(Philox, GaussianPairsAreIndependentStandardNormals) {
  constexpr int kBlocks = 100000;
  double sum = 0.0, squares = 0.0, fourth = 0.0, products = 0.0, within_one = 0.0;
  for (int i = 0; i < kBlocks; ++i) {
    const auto [a, b] = gaussian_pair(random_block({42, static_cast<std::uint64_t>(i), 1}, 0));
    sum += a + b;
    squares += a * a + b * b;
    fourth += a * a * a * a + b * b * b * b;
    products += a * b;
    within_one += (std::fabs(a) <= 1.0) + (std::fabs(b) <= 1.0);
  }
  const double n = 2.0 * kBlocks;
  EXPECT_NEAR(sum / n, 0.0, 0.012);
  EXPECT_NEAR(squares / n, 1.0, 0.016);
  EXPECT_NEAR(fourth / n, 3.0, 0.12);  // a Gaussian's kurtosis
  EXPECT_NEAR(products / kBlocks, 0.0, 0.016);
  EXPECT_NEAR(within_one / n, 0.682689, 0.0052);  // erf(1 / sqrt(2))
}

}  // namespace
}  // namespace raylume
