#include "analysis/psf.h"
#include "analysis/psf_report.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace raylume {
namespace {

using namespace raylume::testing;

TEST(ContainmentRadius, SmallestRadiusHoldingTheFraction) {
  struct Case {
    const char* name;
    std::vector<double> distances;
    double fraction;
    double radius;
  };
  const Case cases[] = {
      {"one point", {3.0}, 0.8, 3.0},
      {"rounds the count up", {1, 2, 3, 4, 5}, 0.5, 3.0},
      {"exact count", {5, 4, 3, 2, 1, 0, 9, 8, 7, 6}, 0.7, 6.0},
      {"all of them", {1, 7, 2}, 1.0, 7.0},
      {"a sliver still takes one", {4, 2, 3}, 1e-9, 2.0},
      {"ties count together", {2, 2, 2, 2, 0}, 0.4, 2.0},
      {"ties below", {0, 0, 0, 1}, 0.75, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> distances = c.distances;
    EXPECT_EQ(containment_radius(distances, c.fraction), c.radius);
  }
  std::vector<double> none;
  EXPECT_FALSE(containment_radius(none, 0.8));
}

TEST(MeasureSpot, CentroidRmsAndWeightsOfAKnownSpot) {
  PsfTally tally;
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{3, 1}, {1, 3}, {-1, 1}, {1, -1}, {1, 1}}) {
    tally_row(tally, row_ending_at(PathStatus::detected, x, y, 0.5));
  }
  tally_row(tally, row_ending_at(PathStatus::missed_screen, 9, 9, 0.25));
  tally_row(tally, row_ending_at(PathStatus::missed_primary, -9, 9, 1.0));
  EXPECT_EQ(tally.photons, 7u);
  EXPECT_EQ(count_of(tally.counts, PathStatus::detected), 5u);
  EXPECT_EQ(count_of(tally.counts, PathStatus::missed_screen), 1u);
  EXPECT_EQ(count_of(tally.counts, PathStatus::missed_primary), 1u);
  EXPECT_EQ(tally.detected_weight, 2.5);
  EXPECT_EQ(tally.total_weight, 3.75);

  const auto spot = measure_spot(tally, 0.8);
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->centroid_x_m, 1.0);
  EXPECT_EQ(spot->centroid_y_m, 1.0);
  EXPECT_DOUBLE_EQ(spot->rms_radius_m, std::sqrt(16.0 / 5.0));
  EXPECT_EQ(spot->containment_radius_m, 2.0);
  EXPECT_EQ(measure_spot(tally, 0.2)->containment_radius_m, 0.0);
  EXPECT_EQ(measure_spot(tally, 1.0)->containment_radius_m, 2.0);
}

TEST(MeasureSpot, NothingWithoutDetectedPhotons) {
  PsfTally tally;
  tally_row(tally, row_ending_at(PathStatus::missed_screen, 1, 1));
  EXPECT_FALSE(measure_spot(tally, 0.8));
}

TEST(PsfReport, WeightSumsKeepTheirDigits) {
  PsfTally tally;
  tally.photons = 2000000;
  tally.counts.by_status[static_cast<std::size_t>(PathStatus::detected)] = 1500000;
  tally.counts.by_status[static_cast<std::size_t>(PathStatus::missed_screen)] = 500000;
  tally.detected_weight = 1500000.0;
  tally.total_weight = 2000000.0;
  PsfMeasures measures;
  measures.spot = SpotStats{0.001, -0.002, 0.0125, 0.8, 0.015};
  measures.arrivals = ArrivalStats{200.5, 0.25, 0.8, 0.5, 200.25};
  measures.focal_length_m = 28.0;
  std::ostringstream out;
  write_psf_report(out, "big.csv", tally, measures);
  EXPECT_EQ(out.str(),
            "PSF of big.csv: 2000000 photons\n"
            "  detected: 1500000 (75%)\n"
            "  missed_screen: 500000\n"
            "  detected weight: 1500000 of 2000000\n"
            "  centroid: 0.001, -0.002 m\n"
            "  rms radius: 0.0125 m\n"
            "  80% radius: 0.015 m (diameter 0.03 m)\n"
            "  rms radius on the sky: 0.0255785 deg (1.53471 arcmin)\n"
            "  80% diameter on the sky: 0.0613883 deg (3.6833 arcmin)\n"
            "  arrival time: mean 200.5 ns, rms spread 0.25 ns\n"
            "  80% arrival window: 0.5 ns\n");
  EXPECT_EQ(out.precision(), 6);
}

TEST(TallyRow, SampleStaysEvenOverAnyLength) {
  for (const std::uint64_t rows : {10u, 300u, 599u, 600u, 12345u}) {
    SCOPED_TRACE(rows);
    PsfTally tally;
    for (std::uint64_t i = 0; i < rows; ++i) {
      PathRow row = row_ending_at(PathStatus::detected, 0, 0);
      row.path.photon_id = i;
      tally_row(tally, row);
    }
    EXPECT_LE(tally.sample.size(), 2 * kSampledPaths);
    EXPECT_GE(tally.sample.size(), std::min<std::uint64_t>(rows, kSampledPaths));
    for (std::size_t k = 0; k < tally.sample.size(); ++k) EXPECT_EQ(tally.sample[k].path.photon_id, k * tally.sample_stride);
  }
}

}  // namespace
}  // namespace raylume
