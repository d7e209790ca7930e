/*
 * Checks the two reference sources built on the golden-angle spiral. generate_illuminator sends
 * every photon from one point toward the spiral points of a disc, and weights each photon by its
 * share of the solid angle the disc covers. generate_laser starts photons on a disc around the
 * beam centre and spreads their directions over a cone whose half-angle is the divergence. Invalid
 * parameters or counts give an empty vector.
 */
#include "reference/sources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/sampling.h"
#include "tests/test_support.h"

namespace raylume {
namespace {

using namespace raylume::testing;

// The illuminator fields are position, wavelength and total weight; the laser fields are axis,
// centre, divergence and wavelength.
constexpr IlluminatorParams kDriverIlluminator{{0, 0, 50}, 400.0, 1.0};
constexpr LaserParams kDriverLaser{{0, 0, -1}, {0, 0, 50}, 0.0, 400.0};

TEST(Illuminator, SinglePhotonAimsAtTheFirstSpiralPoint) {
  const auto photons = generate_illuminator(1, kDriverIlluminator, 6.0);
  ASSERT_EQ(photons.size(), 1u);
  const SourcePhoton& p = photons[0];
  testing::expect_exact(p.origin, {0, 0, 50});
  // The photon heads from (0, 0, 50) to the first spiral point (4.2426, 0, 0): 4.2426 /
  // sqrt(4.2426² + 50²) = 0.08455.
  testing::expect_exact(p.direction, {0.08454898331633126, 0, -0.9964193240901016});
  EXPECT_EQ(p.source_weight, 0.003561467004293453);
  EXPECT_EQ(p.emission_time_ns, 0.0);
  EXPECT_EQ(p.wavelength_nm, 400.0);
}

TEST(Illuminator, WeightsAddUpToTheCoveredFractionOfTheSphere) {
  const auto photons = generate_illuminator(10000, kDriverIlluminator, 6.0);
  ASSERT_EQ(photons.size(), 10000u);
  double total = 0.0;
  for (std::size_t i = 0; i < photons.size(); ++i) {
    ASSERT_EQ(photons[i].photon_id, i);
    total += photons[i].source_weight;
  }
  // Seen from 50 m on the axis, a disc of radius 6 covers (1 − 50/sqrt(2536))/2 of the full
  // sphere, and the 10000 weights must add up to that.
  const double analytic = (1.0 - 50.0 / std::sqrt(50.0 * 50.0 + 36.0)) / 2.0;
  EXPECT_NEAR(total, 0.0035615807565, 5e-14);
  EXPECT_NEAR(total, analytic, 1e-12);
}

TEST(Illuminator, TotalWeightZeroIsKeptAndNegativeIsRefused) {
  const auto zero = generate_illuminator(50, {{0, 0, 50}, 400.0, 0.0}, 6.0);
  ASSERT_EQ(zero.size(), 50u);
  // A total weight of zero is allowed and is spread as zero to every photon.
  for (const SourcePhoton& p : zero) EXPECT_EQ(p.source_weight, 0.0);
  EXPECT_TRUE(generate_illuminator(50, {{0, 0, 50}, 400.0, -1.0}, 6.0).empty());
  EXPECT_TRUE(generate_illuminator(50, {{0, 0, 50}, 0.0, 1.0}, 6.0).empty());
  // So far away that the distance squared overflows: no partial array.
  EXPECT_TRUE(generate_illuminator(50, {{0, 0, 1.4e154}, 400.0, 1.0}, 6.0).empty());
}

TEST(Laser, DirectionSamplesRunBackwardsFromSeventeen) {
  struct Case {
    std::uint64_t count;
    std::uint64_t photon;
    std::uint64_t sample;
  };
  // Photon p takes sample (17 − p) mod count. For count 4, photons 0 to 3 get samples 1, 0, 3 and
  // 2; for count 10000, photon 18 gets sample 9999.
  constexpr Case kCases[] = {{4, 0, 1},         {4, 1, 0},         {4, 2, 3},          {4, 3, 2},
                             {10000, 0, 17},    {10000, 17, 0},    {10000, 18, 9999},  {1, 0, 0}};
  const double divergence = 0.01;
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "count " << c.count << " photon " << c.photon);
    const auto photons = generate_laser(c.count, {{0, 0, -1}, {0, 0, 50}, divergence, 400.0}, 6.0);
    ASSERT_EQ(photons.size(), c.count);
    const SpiralStep cone = spiral_step(c.sample, c.count, divergence);
    const Vec3& d = photons[c.photon].direction;
    // The photon's angle from the −z axis must equal the spiral step's distance for its sample.
    EXPECT_NEAR(std::acos(-d.z), cone.distance, 1e-12);
  }
}

TEST(Laser, SinglePhotonWithOneDegreeDivergence) {
  LaserParams laser = kDriverLaser;
  laser.divergence_rad = 1.0 * kDegreesToRadians;
  const auto photons = generate_laser(1, laser, 6.0);
  ASSERT_EQ(photons.size(), 1u);
  // The single photon's origin lies at radius 6·sqrt(0.5) from the beam centre.
  testing::expect_exact(photons[0].origin, {0, -4.242640687119286, 50});
  // The cone angle is 1° × sqrt(0.5) ≈ 0.7071°, and its sine, 0.01234, is the y component.
  testing::expect_exact(photons[0].direction, {0, -0.012341028214969884, -0.9999238466116294});
  EXPECT_EQ(photons[0].source_weight, 1.0);
}

TEST(Laser, ZeroDivergenceIsCollimatedOverTheDisc) {
  const auto photons = generate_laser(1000, kDriverLaser, 6.0);
  ASSERT_EQ(photons.size(), 1000u);
  for (const SourcePhoton& p : photons) {
    testing::expect_exact(p.direction, {0, 0, -1});
    EXPECT_EQ(p.origin.z, 50.0);
    EXPECT_LT(std::hypot(p.origin.x, p.origin.y), 6.0);
  }
}

TEST(Laser, DivergenceLimitIsAQuarterTurn) {
  LaserParams laser = kDriverLaser;
  // The half-angle must stay below 90 degrees; negative zero counts as zero, and any negative
  // value is refused.
  laser.divergence_rad = 89.99999999999999 * kDegreesToRadians;
  EXPECT_EQ(generate_laser(10, laser, 6.0).size(), 10u);
  laser.divergence_rad = 90.0 * kDegreesToRadians;
  EXPECT_TRUE(generate_laser(10, laser, 6.0).empty());
  laser.divergence_rad = -0.0;
  EXPECT_EQ(generate_laser(10, laser, 6.0).size(), 10u);
  laser.divergence_rad = -1e-3;
  EXPECT_TRUE(generate_laser(10, laser, 6.0).empty());
}

TEST(Laser, AxisAlongXUsesTheVerticalHelper) {
  const auto photons = generate_laser(1, {{1, 0, 0}, {0, 0, 0}, 0.0, 400.0}, 2.0);
  ASSERT_EQ(photons.size(), 1u);
  // Photon 0 sits at spiral radius 2 * sqrt(0.5) along e1 = (0, -1, 0).
  testing::expect_exact(photons[0].origin, {0, -1.4142135623730951, 0});
  testing::expect_exact(photons[0].direction, {1, 0, 0});
}

TEST(Laser, RefusesBadInput) {
  // A zero axis gives no direction, so nothing is generated.
  EXPECT_TRUE(generate_laser(10, {{0, 0, 0}, {0, 0, 50}, 0.0, 400.0}, 6.0).empty());
  EXPECT_TRUE(generate_laser(10, {{0, 0, -1}, {kNaN, 0, 50}, 0.0, 400.0}, 6.0).empty());
  EXPECT_TRUE(generate_laser(10, {{0, 0, -1}, {0, 0, 50}, kNaN, 400.0}, 6.0).empty());
  EXPECT_TRUE(generate_laser(10, {{0, 0, -1}, {0, 0, 50}, 0.0, -1.0}, 6.0).empty());
  EXPECT_TRUE(generate_laser(10, kDriverLaser, 0.0).empty());
  EXPECT_TRUE(generate_laser(0, kDriverLaser, 6.0).empty());
  // A count too large to allocate also yields an empty result.
  EXPECT_TRUE(generate_laser(std::numeric_limits<std::uint64_t>::max(), kDriverLaser, 6.0).empty());
}

}  // namespace
}  // namespace raylume
