/*
 * Checks the golden-angle disc sampler and the parallel-beam generator built on it. sample_disc
 * places point i of n at radius R·sqrt((i + 0.5)/n) and turns each following point by the golden
 * angle. generate_parallel_beam puts one photon on each disc point at the given height, and sets
 * its direction and emission time from the field angles. Both return an empty vector for a bad
 * count, disc, angle or wavelength.
 */
#include "model/sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/test_support.h"

namespace raylume {
namespace {

using namespace raylume::testing;


TEST(SampleDisc, FollowsTheGoldenAngleSpiral) {
  const auto one = sample_disc(1, 6.0, 50.0);
  ASSERT_EQ(one.size(), 1u);
  // A single point sits at radius 6·sqrt(0.5) = 4.2426 and angle zero.
  testing::expect_exact(one[0], {4.242640687119286, 0, 50});

  const auto ten = sample_disc(10, 1.0, 0.0);
  ASSERT_EQ(ten.size(), 10u);
  testing::expect_exact(ten[0], {0.22360679774997896, 0, 0});
  // Point 1 has radius sqrt(0.15) = 0.3873 and is turned by the golden angle of about 2.39996 rad:
  // 0.3873 × cos(2.39996) = −0.2856.
  testing::expect_exact(ten[1], {-0.285581738480898, -0.26161626601996285, 0});
  testing::expect_exact(ten[2], {0.043712862358479834, 0.4980855204324139, 0});
  testing::expect_exact(ten[3], {0.35995728446892045, -0.4695005360569471, 0});
  // Since (i + 0.5)/n < 1 for every i, all points stay strictly inside the disc.
  for (const Vec3& p : ten) EXPECT_LT(std::hypot(p.x, p.y), 1.0);
}

TEST(SampleDisc, RefusesABadDiscOrCount) {
  struct Case {
    const char* name;
    std::uint64_t count;
    double radius;
    double height;
  };
  constexpr Case kCases[] = {{"count 0", 0, 1.0, 0.0},        {"radius 0", 5, 0.0, 0.0},
                             {"radius 1e-9", 5, 1e-9, 0.0},   {"negative radius", 5, -1.0, 0.0},
                             {"NaN radius", 5, kNaN, 0.0},    {"infinite radius", 5, kInf, 0.0},
                             {"NaN height", 5, 1.0, kNaN},    {"infinite height", 5, 1.0, -kInf}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(sample_disc(c.count, c.radius, c.height).empty());
  }
  // The radius must exceed 1e-9: exactly 1e-9 is refused, while a hair above it is accepted.
  EXPECT_EQ(sample_disc(5, 1.0000001e-9, 0.0).size(), 5u);
}

TEST(ParallelBeam, OnAxisBeamIsOneFlatWavefront) {
  const auto photons = generate_parallel_beam(10000, {0.0, 0.0, 50.0, 400.0}, 6.0);
  ASSERT_EQ(photons.size(), 10000u);
  const auto points = sample_disc(10000, 6.0, 50.0);
  for (std::size_t i = 0; i < photons.size(); ++i) {
    const SourcePhoton& p = photons[i];
    ASSERT_EQ(p.photon_id, i);
    // Photon i starts on disc point i, so ids and sampling order line up.
    ASSERT_EQ(p.origin, points[i]);
    ASSERT_EQ(p.direction, (Vec3{0, 0, -1}));
    ASSERT_EQ(p.source_weight, 1.0);
    ASSERT_EQ(p.wavelength_nm, 400.0);
    ASSERT_EQ(p.emission_time_ns, 0.0);
    // The zero keeps the sign the plane wave's formula gives it.
    ASSERT_EQ(std::signbit(p.emission_time_ns), p.origin.x < 0 && p.origin.y < 0) << i;
  }
}

TEST(ParallelBeam, TiltedBeamTimesEachPhotonToTheWavefront) {
  const auto photons = generate_parallel_beam(100, {0.1, 0.0, 60.0, 500.0}, 2.0);
  ASSERT_EQ(photons.size(), 100u);
  for (const SourcePhoton& p : photons) {
    // A 0.1 rad tilt in x delays each photon by its x offset times sin(0.1), divided by the speed
    // of light.
    EXPECT_NEAR(p.emission_time_ns, p.origin.x * std::sin(0.1) / kSpeedOfLight, 1e-15);
    EXPECT_NEAR(p.direction.x, std::sin(0.1), 4e-16);
    EXPECT_NEAR(p.direction.z, -std::cos(0.1), 4e-16);
  }
}

TEST(ParallelBeam, RefusesBadInputWithAnEmptyArray) {
  struct Case {
    const char* name;
    std::uint64_t count;
    ParallelBeamParams params;
    double radius;
  };
  const Case cases[] = {{"wavelength 0", 5, {0, 0, 50, 0.0}, 6.0},
                        {"negative wavelength", 5, {0, 0, 50, -1.0}, 6.0},
                        {"NaN wavelength", 5, {0, 0, 50, kNaN}, 6.0},
                        {"infinite wavelength", 5, {0, 0, 50, kInf}, 6.0},
                        {"NaN field angle", 5, {kNaN, 0, 50, 400}, 6.0},
                        {"infinite field angle", 5, {0, kInf, 50, 400}, 6.0},
                        {"count 0", 0, {0, 0, 50, 400}, 6.0},
                        {"radius 0", 5, {0, 0, 50, 400}, 0.0},
                        {"unallocatable count", std::numeric_limits<std::uint64_t>::max(), {0, 0, 50, 400}, 6.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(generate_parallel_beam(c.count, c.params, c.radius).empty());
  }
}

}  // namespace
}  // namespace raylume
