// Writing a row and reading it back: the two halves of the path-file format.
#include "model/path_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace raylume {
namespace {

using testing::row_text;

// Each real goes out with 17 significant digits and trailing zeros dropped: 0.075 prints as
// 0.074999999999999997, 44.875 stays short and 1e-7 takes an exponent. A zero keeps its sign. The
// fifth column comes out 0 for missed_screen, and the point left unset fills columns 18 to 20 with
// zeros.
TEST(FormatPathRow, WritesTheTwentyColumns) {
  SourcePhoton photon;
  photon.emission_time_ns = -0.0;
  photon.source_weight = 0.075;
  // start_path puts the origin in point 0 with a count of one. Points 1 and 2 are set by hand and
  // the count is raised to match, so the row shows three points.
  PhotonPath path = start_path(12, {0.1, -0.0, 50});
  path.wavelength_nm = 532.5;
  path.status = PathStatus::missed_screen;
  path.points[1] = {1e-7, 2, 3};
  path.points[2] = {4, 5, 6};
  path.point_count = 3;
  path.path_length_m = 44.875;
  EXPECT_EQ(row_text(photon, path),
            "12,532.5,-0,0.074999999999999997,0,missed_screen,3,44.875,0.10000000000000001,-0,50,"
            "9.9999999999999995e-08,2,3,4,5,6,0,0,0\n");
}

// A default photon writes emission time 0 and weight 1. A fresh path writes wavelength 400, one
// point and length 0. The fifth column reads 1 for detected, and 0 for a code outside the enum,
// which prints as the word unknown.
TEST(FormatPathRow, OriginOnlyDetectedAndUnknownRows) {
  SourcePhoton photon;
  PhotonPath path = start_path(0, {1, 2, 3});
  path.status = PathStatus::detected;
  EXPECT_EQ(row_text(photon, path), "0,400,0,1,1,detected,1,0,1,2,3,0,0,0,0,0,0,0,0,0\n");
  // Twelve names no enumerator, so this tests the writer's fallback for an unlisted status code.
  path.status = static_cast<PathStatus>(12);
  EXPECT_EQ(row_text(photon, path), "0,400,0,1,0,unknown,1,0,1,2,3,0,0,0,0,0,0,0,0,0\n");
}

// Every real is negative, with 17 digits and a three-digit exponent, the id is the largest 64-bit
// value and the count has three digits, to push the row toward its limit.
TEST(FormatPathRow, LongestRowFitsItsBound) {
  SourcePhoton photon;
  photon.emission_time_ns = -2.2250738585072014e-308;
  photon.source_weight = -2.2250738585072014e-308;
  PhotonPath path = start_path(std::numeric_limits<std::uint64_t>::max(), {});
  path.wavelength_nm = -2.2250738585072014e-308;
  path.status = PathStatus::interaction_limit;
  path.point_count = 255;
  path.path_length_m = -2.2250738585072014e-308;
  // The loop fills all four points, not just the counted ones, so unused columns are as wide as
  // used ones.
  for (Vec3& p : path.points) p = {-1.2345678901234567e-300, -1.2345678901234567e-300, -1.2345678901234567e-300};
  EXPECT_LT(row_text(photon, path).size(), kMaxRowBytes);
  // Again, every real of the second row copied from the first, into exactly
  // one row's room after it.
  const std::string alone = row_text(photon, path);
  // There is room for the row written alone plus one bound more, so the second row can never
  // overrun even if it came out longer.
  std::vector<char> rows(alone.size() + kMaxRowBytes);
  RowTexts texts;
  // The first call fills texts with what it wrote. The second call receives those same texts, so
  // each of its reals can be copied from the first row's text.
  char* const second = format_path_row(rows.data(), photon, path, throughput(path.status), texts);
  EXPECT_EQ(std::string(rows.data(), second), alone);
  // The second row starts where the first ended and must equal the row written alone.
  EXPECT_EQ(std::string(second, format_path_row(second, photon, path, throughput(path.status), texts)), alone);
}


// Rows whose reals come from a small pool, so that values repeat from row to
// row, from point to point and between columns, with 0 against -0, NaNs
// of two payloads and both signs, and both infinities, written one after another into one buffer as a thread's
// chunk is: each row written with the texts of the rows before must be the
// very row written alone.
TEST(FormatPathRow, ARepeatedValueIsCopiedAsTheSameText) {
  const double pool[] = {0.0, -0.0, 1.0, 400.0, 60.0, 6.5173686210000001, -1.9514766918941593,
                         -2.2250738585072014e-308, 1.2345678901234567e-300, 1e17, 0.0001,
                         std::numeric_limits<double>::quiet_NaN(), std::bit_cast<double>(0x7ff8000000000001ULL),
                         -std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()};
  // A fixed-seed linear congruential step makes every run write the same 5000 rows. The upper bits
  // feed both the choice and the index.
  std::uint64_t state = 12345;
  const auto pick = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto k = static_cast<std::size_t>(state >> 33);
    // Now and then a value met nowhere else.
    return k % 4 == 0 ? static_cast<double>(k) * 1.0e-7 : pool[k % std::size(pool)];
  };
  constexpr std::uint64_t kRows = 5000;
  RowTexts texts;
  std::vector<char> alone(kMaxRowBytes);
  // Each row is shorter than kMaxRowBytes, so 5000 of that bound hold the whole chunk.
  std::vector<char> rows(kRows * kMaxRowBytes);
  char* out = rows.data();
  for (std::uint64_t id = 0; id < kRows; ++id) {
    SourcePhoton photon;
    photon.emission_time_ns = pick();
    photon.source_weight = pick();
    PhotonPath path = start_path(id, {pick(), pick(), pick()});
    path.wavelength_nm = pick();
    path.status = PathStatus::detected;
    // All four points are counted, so every point column carries a drawn value.
    path.point_count = 4;
    path.path_length_m = pick();
    for (Vec3& p : path.points) p = {pick(), pick(), pick()};
    const double throughput = pick();
    // The overload without texts writes the reference row into its own buffer.
    const std::string expected(alone.data(), format_path_row(alone.data(), photon, path, throughput));
    char* const start = out;
    // out advances past each row, and texts carries across rows as it would within a thread's
    // chunk.
    out = format_path_row(out, photon, path, throughput, texts);
    ASSERT_EQ(std::string(start, out), expected) << "row " << id;
  }
}

// The values test edge cases of the round trip: a negative zero, the largest 64-bit id, a
// subnormal, the largest double, and a long fraction.
TEST(ParsePathRow, ReadsBackEveryValueExactly) {
  SourcePhoton photon;
  photon.emission_time_ns = -0.0;
  photon.source_weight = 0.003561467004293453;
  PhotonPath path = start_path(18446744073709551615u, {0.1, -2.5e-300, 60});
  path.wavelength_nm = 532.123456;
  path.status = PathStatus::missed_screen;
  path.points[1] = {1, 0, 0.008928571428569398};
  path.points[2] = {5e-324, std::numeric_limits<double>::max(), 28};
  path.point_count = 3;
  path.path_length_m = 88.0;
  std::string line = row_text(photon, path);
  line.pop_back();  // the line feed
  const auto parsed = parse_path_row(line);
  ASSERT_TRUE(std::holds_alternative<PathRow>(parsed));
  const PathRow& row = std::get<PathRow>(parsed);
  EXPECT_EQ(row.path.photon_id, path.photon_id);
  EXPECT_EQ(row.path.wavelength_nm, path.wavelength_nm);
  EXPECT_TRUE(std::signbit(row.emission_time_ns));
  EXPECT_EQ(row.source_weight, photon.source_weight);
  // The row holds no throughput of its own choosing: missed_screen writes 0, and 0 is what comes
  // back.
  EXPECT_EQ(row.throughput, 0.0);
  EXPECT_EQ(row.path.status, PathStatus::missed_screen);
  EXPECT_EQ(row.path.point_count, 3);
  EXPECT_EQ(row.path.path_length_m, 88.0);
  // The comparison covers all four points, including the unused fourth, which must read back as
  // zeros.
  for (int k = 0; k < 4; ++k) testing::expect_exact(row.path.points[k], path.points[k]);
  // last_point takes the point at point_count − 1, here points[2], with z 28.
  EXPECT_EQ(last_point(row.path).z, 28.0);
}

TEST(ParsePathRow, RefusesMalformedRowsWithAReason) {
  const std::string good = "0,400,0,1,1,detected,3,88,1,0,60,1,0,0,0,0,28,0,0,0";
  ASSERT_TRUE(std::holds_alternative<PathRow>(parse_path_row(good)));
  // "unknown" reads back as a code that prints as "unknown" again.
  const auto unknown = std::get<PathRow>(parse_path_row("1,400,0,1,0,unknown,1,0,1,0,60,0,0,0,0,0,0,0,0,0"));
  EXPECT_EQ(status_word(unknown.path.status), "unknown");
  struct Case {
    std::string line;
    std::string reason;
  };
  // An empty line counts as one column. Text is never trimmed, so a trailing space or carriage
  // return fails the number. Bytes outside printable text are shown as \xHH. NaN and infinity
  // words fail as non-finite, while 1e999 overflows and fails as bad. Status words must match in
  // case.
  const Case cases[] = {
      {"", "expected 20 columns, found 1"},
      {good + ",", "expected 20 columns, found 21"},
      {"0,400,0,1,1,detected,3,88,1,0,60", "expected 20 columns, found 11"},
      {"-1" + good.substr(1), "bad photon_id '-1'"},
      {"0,4e,0,1,1,detected,3,88,1,0,60,1,0,0,0,0,28,0,0,0", "bad wavelength_nm '4e'"},
      {"0,400,,1,1,detected,3,88,1,0,60,1,0,0,0,0,28,0,0,0", "bad emission_time_ns ''"},
      {"0,400,0,1,1,Detected,3,88,1,0,60,1,0,0,0,0,28,0,0,0", "unknown status 'Detected'"},
      {"0,400,0,1,1,detected,5,88,1,0,60,1,0,0,0,0,28,0,0,0", "point_count must be 1 to 4, not '5'"},
      {"0,400,0,1,1,detected,0,88,1,0,60,1,0,0,0,0,28,0,0,0", "point_count must be 1 to 4, not '0'"},
      {"0,400,0,1,1,detected,3,88,1,0,60,1,0,0,0,0,28,0,0,0 ", "bad z3_m '0 '"},
      {"0,400,0,1,1,detected,3,88,1,0,60,1,0,0,0,0,28,0,0,0\r", "bad z3_m '0\\x0d'"},
      {"0,400,0,1,1,detected,3,88,1,0,nan,1,0,0,0,0,28,0,0,0", "non-finite z0_m 'nan'"},
      {"0,400,0,1,1,detected,3,88,1,0,60,1,0,0,0,0,28,inf,0,0", "non-finite x3_m 'inf'"},
      {"0,400,0,1,1,detected,3,-infinity,1,0,60,1,0,0,0,0,28,0,0,0", "non-finite path_length_m '-infinity'"},
      {"0,NaN,0,1,1,detected,3,88,1,0,60,1,0,0,0,0,28,0,0,0", "non-finite wavelength_nm 'NaN'"},
      {"0,400,0,1e999,1,detected,3,88,1,0,60,1,0,0,0,0,28,0,0,0", "bad source_weight '1e999'"},
      {"0,400,0,1,1,\x1b[31mdetected,3,88,1,0,60,1,0,0,0,0,28,0,0,0", "unknown status '\\x1b[31mdetected'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto parsed = parse_path_row(c.line);
    ASSERT_TRUE(std::holds_alternative<RowError>(parsed));
    EXPECT_EQ(std::get<RowError>(parsed).reason, c.reason);
  }
}

}  // namespace
}  // namespace raylume
