/*
 * Tests the analysis side of the path format. parse_path_row reads a row written by
 * format_path_row back into a flat PathRow, and refuses malformed rows with a reason naming the
 * column. A buffered line reader returns lines one by one across buffer fills, counts them, and
 * stops for good at the first line longer than kMaxLineBytes, setting line_too_long.
 */
#include "analysis/path_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "tests/test_support.h"

namespace raylume {
namespace {

std::string row_text(const SourcePhoton& photon, const PhotonPath& path) {
  char row[kMaxRowBytes];
  // format_path_row returns the end of the row, just past its line feed. Subtracting one drops the
  // feed, since the parser takes a bare line.
  return std::string(row, format_path_row(row, photon, path) - 1);  // without the line feed
}

// This PathRow keeps the photon's and path's fields directly on the row. The values are the same
// edge cases as the writer side: negative zero, largest id, a subnormal and the largest double.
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
  const auto parsed = parse_path_row(row_text(photon, path));
  ASSERT_TRUE(std::holds_alternative<PathRow>(parsed));
  const PathRow& row = std::get<PathRow>(parsed);
  EXPECT_EQ(row.photon_id, path.photon_id);
  EXPECT_EQ(row.wavelength_nm, path.wavelength_nm);
  EXPECT_TRUE(std::signbit(row.emission_time_ns));
  EXPECT_EQ(row.source_weight, photon.source_weight);
  EXPECT_EQ(row.throughput, 0.0);
  EXPECT_EQ(row.status, PathStatus::missed_screen);
  EXPECT_EQ(row.point_count, 3);
  EXPECT_EQ(row.path_length_m, 88.0);
  for (int k = 0; k < 4; ++k) testing::expect_exact(row.points[k], path.points[k]);
  EXPECT_EQ(last_point(row).z, 28.0);
}

TEST(ParsePathRow, RefusesMalformedRowsWithAReason) {
  const std::string good = "0,400,0,1,1,detected,3,88,1,0,60,1,0,0,0,0,28,0,0,0";
  ASSERT_TRUE(std::holds_alternative<PathRow>(parse_path_row(good)));
  // The word unknown parses, but is marked by status_known being false rather than refused.
  EXPECT_TRUE(std::get<PathRow>(parse_path_row("1,400,0,1,0,unknown,1,0,1,0,60,0,0,0,0,0,0,0,0,0")).status_known ==
              false);
  struct Case {
    std::string line;
    std::string reason;
  };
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
  // Every case must fail, with exactly the listed reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto parsed = parse_path_row(c.line);
    ASSERT_TRUE(std::holds_alternative<RowError>(parsed));
    EXPECT_EQ(std::get<RowError>(parsed).reason, c.reason);
  }
}

TEST(PathFileReader, LinesAcrossBufferFillsAndALastLineWithoutFeed) {
  const auto folder = testing::make_temp_dir();
  const auto path = folder / "lines.txt";
  {
    std::ofstream out(path, std::ios::binary);
    // Line lengths cycle through 0 to 96 extra bytes over 100000 lines, so line ends land at many
    // offsets within the reader's buffer fills.
    for (int i = 0; i < 100000; ++i) out << "line " << i << std::string(static_cast<std::size_t>(i % 97), 'x') << '\n';
    // A line of exactly kMaxLineBytes is still accepted. It is followed by an empty line, then a
    // last line with no feed.
    out << std::string(kMaxLineBytes, 'a') << '\n' << "\n" << "last";
  }
  auto reader = open_path_reader(path.string());
  ASSERT_TRUE(reader);
  for (int i = 0; i < 100000; ++i) {
    const auto line = next_line(*reader);
    ASSERT_TRUE(line);
    ASSERT_EQ(*line, "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x'));
  }
  EXPECT_EQ(next_line(*reader), std::string(kMaxLineBytes, 'a'));
  EXPECT_EQ(next_line(*reader), "");
  EXPECT_EQ(next_line(*reader), "last");
  // The count takes in every line returned: 100000 + 3.
  EXPECT_EQ(reader->line_number, 100003u);
  EXPECT_FALSE(next_line(*reader));
  // Reaching the end of the file sets neither the long-line flag nor the read failure.
  EXPECT_FALSE(reader->line_too_long);
  EXPECT_FALSE(read_failed(*reader));
  EXPECT_FALSE(open_path_reader((folder / "missing.csv").string()));
  std::filesystem::remove_all(folder);
}

TEST(PathFileReader, StopsAtALineLongerThanAnyRow) {
  const auto folder = testing::make_temp_dir();
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t line;
  };
  // In the third case, kPathBufferBytes − 10 feeds end that many empty lines. The long line is
  // therefore number kPathBufferBytes − 9, and it begins ten bytes before the first fill ends.
  const Case cases[] = {
      {"within one buffer fill", "short\n" + std::string(kMaxLineBytes + 1, 'a') + "\nmore\n", 2},
      {"without a line feed", "short\n" + std::string(3 * kPathBufferBytes, 'a'), 2},
      {"straddling a fill", std::string(kPathBufferBytes - 10, '\n') + std::string(kMaxLineBytes + 1, 'a') + "\n",
       kPathBufferBytes - 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder / "long.txt";
    std::ofstream(path, std::ios::binary) << c.text;
    auto reader = open_path_reader(path.string());
    ASSERT_TRUE(reader);
    // The loop reads until the reader stops, whether at the long line or at the end.
    while (next_line(*reader)) {
    }
    EXPECT_TRUE(reader->line_too_long);
    EXPECT_EQ(reader->line_number, c.line);
    // Once stopped on a long line, the reader returns nothing more, even when lines follow.
    EXPECT_FALSE(next_line(*reader));
    // The reader's copy of an overlong line stays within four times the row bound, however long
    // the line is in the file.
    EXPECT_LE(reader->long_line.capacity(), 4 * kMaxLineBytes);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace raylume
