#include "analysis/psf.h"
#include "analysis/psf_picture.h"
#include "analysis/psf_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "model/json.h"
#include "analysis/svg.h"
#include "analysis/ticks.h"
#include "model/well_formed_text.h"
#include "tests/test_support.h"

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
    std::vector<double> sorted = c.distances;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(containment_radius(sorted, c.fraction), c.radius);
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
  EXPECT_EQ(value(tally.detected_weight), 2.5);
  EXPECT_EQ(value(tally.total_weight), 3.75);

  const auto spot = measure_spot(tally, 0.8);
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->centroid_x_m, 1.0);
  EXPECT_EQ(spot->centroid_y_m, 1.0);
  EXPECT_DOUBLE_EQ(spot->rms_radius_m, std::sqrt(16.0 / 5.0));
  EXPECT_EQ(spot->containment_radius_m, 2.0);
  EXPECT_EQ(measure_spot(tally, 0.2)->containment_radius_m, 0.0);
  EXPECT_EQ(measure_spot(tally, 1.0)->containment_radius_m, 2.0);
}

// The light that reaches the camera: source weight times throughput over the
// detected photons, over the weight of every photon.
TEST(CollectedFraction, IsTheWeightedThroughputOverAllTheLight) {
  struct Photon {
    PathStatus status;
    double weight;
    double throughput;
    int count;
  };
  struct Case {
    const char* name;
    std::vector<Photon> photons;
    std::optional<double> fraction;
  };
  const double two_mirrors = 0.9 * 0.9;  // a flat reflectivity of 0.9 on each of two mirrors
  const Case cases[] = {
      {"two mirrors of 0.9, 80% detected",
       {{PathStatus::detected, 1, two_mirrors, 8}, {PathStatus::blocked_obscurer, 1, 0, 2}},
       two_mirrors * 8 / 10},
      {"weights count as light",
       {{PathStatus::detected, 0.5, 1, 2}, {PathStatus::detected, 2, 0.5, 1}, {PathStatus::missed_primary, 1, 0, 1}},
       (0.5 + 0.5 + 2 * 0.5) / (0.5 + 0.5 + 2 + 1)},
      {"a throughput left on a stopped photon is no light", {{PathStatus::missed_screen, 1, 1, 3}}, 0.0},
      {"no weight emitted", {{PathStatus::detected, 0, 1, 3}}, std::nullopt},
      {"no photons", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PsfTally tally;
    for (const Photon& photon : c.photons) {
      for (int i = 0; i < photon.count; ++i) {
        PathRow row = row_ending_at(photon.status, 0, 0, photon.weight);
        row.throughput = photon.throughput;
        tally_row(tally, row);
      }
    }
    const auto fraction = collected_fraction(tally);
    ASSERT_EQ(fraction.has_value(), c.fraction.has_value());
    if (c.fraction) {
      EXPECT_DOUBLE_EQ(*fraction, *c.fraction);
    }
  }
}

TEST(MeasureSpot, NothingWithoutDetectedPhotons) {
  PsfTally tally;
  tally_row(tally, row_ending_at(PathStatus::missed_screen, 1, 1));
  EXPECT_FALSE(measure_spot(tally, 0.8));
}

// Figures that do not drift with the photon count: equal times (or points)
// give their value and a spread of exactly 0, and values one rounding apart
// a spread of half that rounding, for two of them or a million. A mean taken
// by a plain running sum is off by up to n roundings, and the spread about
// it grows with n.
TEST(MeasureArrivals, SpreadIsExactForAnyCount) {
  const double t = 293.5364037743874;                // the on-axis LST's arrival time, ns
  const double u = std::nextafter(t, INFINITY) - t;  // one rounding of it
  const double x = 0.3;
  const double v = std::nextafter(x, INFINITY) - x;
  struct Case {
    const char* name;
    std::size_t n;
    bool alternate;  // every other value one rounding up
    double rms_ns;
    double rms_radius_m;
  };
  const Case cases[] = {
      {"two equal", 2, false, 0.0, 0.0},
      {"a million equal", 1000000, false, 0.0, 0.0},
      {"two a rounding apart", 2, true, u / 2, v / 2},
      {"a million a rounding apart", 1000000, true, u / 2, v / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PsfTally tally;
    for (std::size_t i = 0; i < c.n; ++i) {
      const bool up = c.alternate && i % 2 == 1;
      PathRow row = row_ending_at(PathStatus::detected, up ? x + v : x, -0.7);
      row.emission_time_ns = up ? t + u : t;  // the path length is 0: it arrives when it starts
      tally_row(tally, row);
    }
    const auto arrivals = measure_arrivals(tally, 0.8);
    ASSERT_TRUE(arrivals);
    EXPECT_EQ(arrivals->rms_ns, c.rms_ns);
    EXPECT_GE(arrivals->mean_ns, t);
    EXPECT_LE(arrivals->mean_ns, c.alternate ? t + u : t);
    const auto spot = measure_spot(tally, 0.8);
    ASSERT_TRUE(spot);
    EXPECT_EQ(spot->rms_radius_m, c.rms_radius_m);
    EXPECT_EQ(spot->centroid_y_m, -0.7);
    if (!c.alternate) {
      EXPECT_EQ(spot->centroid_x_m, x);
    }
  }
}

TEST(PsfReport, WeightSumsKeepTheirDigits) {
  PsfTally tally;
  tally.photons = 2000000;
  tally.counts.by_status[static_cast<std::size_t>(PathStatus::detected)] = 1500000;
  tally.counts.by_status[static_cast<std::size_t>(PathStatus::missed_screen)] = 500000;
  tally.detected_weight = {1500000.0};
  tally.total_weight = {2000000.0};
  PsfMeasures measures;
  measures.spot = SpotStats{0.001, -0.002, 0.0125, 0.8, 0.015};
  measures.arrivals = ArrivalStats{200.5, 0.25, 0.8, 0.5, 200.25};
  measures.focal_length_m = 28.0;
  tally.counts.by_status[static_cast<std::size_t>(PathStatus::blocked_obscurer)] = 7;
  tally.counts.unknown = 2;
  std::ostringstream out;
  write_psf_report(out, "big.csv", tally, measures);
  EXPECT_EQ(out.str(),
            "PSF of big.csv: 2000000 photons\n"
            "  detected: 1500000 (75%)\n"
            "  missed_screen: 500000\n"
            "  blocked_obscurer: 7\n"
            "  unknown: 2\n"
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

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The tick rule, case by case from the table the sweep's Python follows too
// (tests/data/ticks.csv: lo, hi, the ticks as exact reals, their labels), so
// that raylume_psf's pictures and the sweep's mark their axes alike.
TEST(Ticks, FollowTheSharedTableOfCases) {
  std::ifstream table(RAYLUME_TEST_DATA "/ticks.csv");
  ASSERT_TRUE(table) << RAYLUME_TEST_DATA "/ticks.csv";
  std::string line;
  std::getline(table, line);
  int cases = 0;
  while (std::getline(table, line)) {
    SCOPED_TRACE(line);
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 4u);
    const Ticks ticks = ticks_between(std::strtod(fields[0].c_str(), nullptr), std::strtod(fields[1].c_str(), nullptr));
    std::vector<std::string> labels;
    std::vector<double> expected;
    for (const std::string& word : words(fields[2])) expected.push_back(std::strtod(word.c_str(), nullptr));
    for (const double value : ticks.values) labels.push_back(tick_label(value, ticks.step));
    EXPECT_EQ(ticks.values, expected);
    EXPECT_EQ(labels, words(fields[3]));
    ++cases;
  }
  EXPECT_GT(cases, 10);
}

// Whatever bytes a file name or a title holds, the document stays
// well-formed: control characters and bytes outside UTF-8 become \xNN, and
// markup is escaped.
TEST(WellFormedText, EveryByteBecomesSomethingADocumentCanHold) {
  struct Case {
    const char* name;
    std::string text;
    std::string well_formed;
  };
  const Case cases[] = {
      {"plain", "LST, 1 degree", "LST, 1 degree"},
      {"UTF-8 kept", "x\u0304 \u00b7 \U0001F52D", "x\u0304 \u00b7 \U0001F52D"},
      {"control characters", std::string("a\x1b[2J\n\t\x7f", 8), "a\\x1b[2J\\x0a\\x09\\x7f"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"Latin-1 byte", "caf\xe9", "caf\\xe9"},
      {"stray continuation", "\x80x", "\\x80x"},
      {"truncated sequence", "\xe2\x82", "\\xe2\\x82"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"U+FFFE", "\xef\xbf\xbe", "\\xef\\xbf\\xbe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(well_formed_text(c.text), c.well_formed);
  }
  EXPECT_EQ(xml_text("R&D <b>scope</b> \"it's\""), "R&amp;D &lt;b&gt;scope&lt;/b&gt; &quot;it&#39;s&quot;");
  EXPECT_EQ(json_string("a\"b\\c\x1b"), "\"a\\\"b\\\\c\\\\x1b\"");
  Svg svg;
  add_text(svg, {1, 2}, "<script>\xff", {"note"});
  EXPECT_EQ(svg.text, "<text x=\"1.00\" y=\"2.00\" class=\"note\">&lt;script&gt;\\xff</text>\n");
}

// The spot's frame holds 98% of the points with room, the containment and
// RMS circles whole; a spot within a micrometre is a point.
TEST(SpotFrame, HoldsTheSpotByOneRule) {
  PsfTally tally;
  // 99 points on a circle of radius 1 mm about the origin, one stray at 10 mm.
  for (int i = 0; i < 99; ++i) {
    const double a = 2 * std::numbers::pi * i / 99;
    tally_row(tally, row_ending_at(PathStatus::detected, 1e-3 * std::cos(a), 1e-3 * std::sin(a)));
  }
  tally_row(tally, row_ending_at(PathStatus::detected, 1e-2, 0));
  const SpotDistances measured = *measure_spot_distances(tally, 0.8);
  const SpotStats& spot = measured.spot;
  const SpotFrame frame = spot_frame(measured.sorted_m, spot);
  EXPECT_FALSE(frame.point_like);
  EXPECT_DOUBLE_EQ(frame.farthest_m, std::hypot(1e-2 - spot.centroid_x_m, spot.centroid_y_m));
  // 98% of 100 points: the 98th distance, about 1 mm: the stray is left out.
  EXPECT_GT(frame.half_width_m, 1.08e-3);
  EXPECT_LT(frame.half_width_m, 2e-3);
  const FramedSpot framed = framed_spot(tally, spot, frame.half_width_m, 30);
  EXPECT_EQ(framed.beyond[0], 1u);  // the stray, past the right edge
  EXPECT_EQ(count_beyond(framed), 1u);
  EXPECT_EQ(framed.stride, 4u);
  EXPECT_EQ(framed.dx_m.size(), 25u);

  PsfTally point;
  for (const double x : {0.0, 4e-7, -4e-7}) tally_row(point, row_ending_at(PathStatus::detected, x, 0));
  const SpotDistances tiny_spot = *measure_spot_distances(point, 0.8);
  const SpotFrame tiny = spot_frame(tiny_spot.sorted_m, tiny_spot.spot);
  EXPECT_TRUE(tiny.point_like);
  EXPECT_EQ(tiny.half_width_m, kSmallestSpotM);
}

}  // namespace
}  // namespace raylume
