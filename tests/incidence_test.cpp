#include "analysis/incidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace raylume {
namespace {

PhotonPath leg(const Vec3& from, const Vec3& to) {
  PhotonPath path;
  path.point_count = 3;
  path.points[0] = {from.x, from.y, 60};
  path.points[1] = from;
  path.points[2] = to;
  return path;
}

// The angle between the last leg and the z axis, either way along it.
TEST(IncidenceAngle, IsTheLastLegsAngleToTheAxis) {
  const double root3 = std::sqrt(3.0);
  struct Case {
    const char* name;
    PhotonPath path;
    std::optional<double> angle_deg;
  };
  const Case cases[] = {
      {"straight down", leg({0.3, 0.2, 10}, {0.3, 0.2, 2}), 0.0},
      {"straight up", leg({1, 1, 0}, {1, 1, 28}), 0.0},
      {"45 degrees, down", leg({1, 0, 1}, {0, 0, 0}), 45.0},
      {"60 degrees, up, in y", leg({0, -root3, 0}, {0, 0, 1}), 60.0},
      {"30 degrees, across both", leg({0, 0, 0}, {0.5, 0.5, -std::sqrt(1.5)}), 30.0},
      {"grazing", leg({0, 0, 5}, {2, 0, 5}), 90.0},
      {"huge, finite points", leg({-1.5e308, 0, 1.5e308}, {1.5e308, 0, -1.5e308}), 45.0},
      {"a leg of no length", leg({1, 2, 3}, {1, 2, 3}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto angle = incidence_angle_deg(c.path);
    ASSERT_EQ(angle.has_value(), c.angle_deg.has_value());
    if (c.angle_deg) {
      EXPECT_NEAR(*angle, *c.angle_deg, 1e-12);
    }
  }
  PhotonPath alone;
  alone.point_count = 1;
  EXPECT_FALSE(incidence_angle_deg(alone));
}

// The distribution: mean and maximum of the angles counted, and bins of a
// round width whose edges are the decimals they name.
TEST(IncidenceHistogram, CountsTheAnglesInRoundBins) {
  struct Case {
    const char* name;
    std::vector<double> angles_deg;
    double bin_deg;
    std::vector<std::uint64_t> nonzero_bins;  // the bins that hold photons, in order
    std::vector<std::uint64_t> counts;        // what they hold
    std::size_t bins;
    std::string first_row;
    std::string last_row;
  };
  const Case cases[] = {
      // The largest angle 20 over about 50 bins: 0.5 degree.
      {"spread", {0.05, 10.3, 20.0, 20.0}, 0.5, {0, 20, 40}, {1, 1, 2}, 41, "0,0.5,1,0.25,0.25",
       "20,20.5,2,0.5,1"},
      // 2.4 degrees: bins of 0.05, the largest angle in the last.
      {"narrow", {1.0, 2.4, 2.4}, 0.05, {20, 48}, {1, 2}, 49, "0,0.05,0,0,0", "2.4,2.45,2,0.66666666666666663,1"},
      // All along the axis: one bin of the narrowest width.
      {"on the axis", {0.0, 0.0, 0.0}, 0.01, {0}, {3}, 1, "0,0.01,3,1,1", "0,0.01,3,1,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IncidenceTally tally;
    double sum = 0.0;
    double largest = 0.0;
    for (const double angle : c.angles_deg) {
      tally_incidence(tally, angle);
      sum += angle;
      largest = std::max(largest, angle);
    }
    const auto stats = measure_incidence(tally);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->photons, c.angles_deg.size());
    EXPECT_DOUBLE_EQ(stats->mean_deg, sum / static_cast<double>(c.angles_deg.size()));
    EXPECT_EQ(stats->max_deg, largest);
    EXPECT_DOUBLE_EQ(bin_width_deg(*stats), c.bin_deg);
    ASSERT_EQ(stats->per_bin.size(), c.bins);
    std::vector<std::uint64_t> nonzero;
    std::vector<std::uint64_t> counts;
    for (std::size_t k = 0; k < stats->per_bin.size(); ++k) {
      if (stats->per_bin[k] == 0) continue;
      nonzero.push_back(k);
      counts.push_back(stats->per_bin[k]);
    }
    EXPECT_EQ(nonzero, c.nonzero_bins);
    EXPECT_EQ(counts, c.counts);
    const std::string csv = incidence_csv(stats);
    EXPECT_TRUE(csv.starts_with("angle_from_deg,angle_to_deg,photons,fraction,cumulative_fraction\n" + c.first_row +
                                "\n"))
        << csv;
    EXPECT_TRUE(csv.ends_with("\n" + c.last_row + "\n")) << csv;
  }
  EXPECT_FALSE(measure_incidence(IncidenceTally{}));
  EXPECT_EQ(incidence_csv(std::nullopt), "angle_from_deg,angle_to_deg,photons,fraction,cumulative_fraction\n");
}

}  // namespace
}  // namespace raylume
