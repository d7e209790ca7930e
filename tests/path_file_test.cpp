#include "model/path_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>

#include "tests/test_support.h"

namespace raylume {
namespace {

std::string row_text(const SourcePhoton& photon, const PhotonPath& path) {
  char row[kMaxRowBytes];
  return std::string(row, format_path_row(row, photon, path));
}

TEST(FormatPathRow, WritesTheTwentyColumns) {
  SourcePhoton photon;
  photon.emission_time_ns = -0.0;
  photon.source_weight = 0.075;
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

TEST(FormatPathRow, OriginOnlyDetectedAndUnknownRows) {
  SourcePhoton photon;
  PhotonPath path = start_path(0, {1, 2, 3});
  path.status = PathStatus::detected;
  EXPECT_EQ(row_text(photon, path), "0,400,0,1,1,detected,1,0,1,2,3,0,0,0,0,0,0,0,0,0\n");
  path.status = static_cast<PathStatus>(12);
  EXPECT_EQ(row_text(photon, path), "0,400,0,1,0,unknown,1,0,1,2,3,0,0,0,0,0,0,0,0,0\n");
}

TEST(FormatPathRow, LongestRowFitsItsBound) {
  SourcePhoton photon;
  photon.emission_time_ns = -2.2250738585072014e-308;
  photon.source_weight = -2.2250738585072014e-308;
  PhotonPath path = start_path(std::numeric_limits<std::uint64_t>::max(), {});
  path.wavelength_nm = -2.2250738585072014e-308;
  path.status = PathStatus::interaction_limit;
  path.point_count = 255;
  path.path_length_m = -2.2250738585072014e-308;
  for (Vec3& p : path.points) p = {-1.2345678901234567e-300, -1.2345678901234567e-300, -1.2345678901234567e-300};
  EXPECT_LT(row_text(photon, path).size(), kMaxRowBytes);
}

TEST(SummaryLines, DetectedPercentAndPaths) {
  struct Case {
    std::uint64_t detected;
    std::uint64_t requested;
    const char* line;
  };
  constexpr Case kCases[] = {{1, 3, "  detected: 1 (33.3333%)\n"},
                             {3, 3, "  detected: 3 (100%)\n"},
                             {0, 3, "  detected: 0 (0%)\n"},
                             {3, 8, "  detected: 3 (37.5%)\n"},
                             {1793, 10000, "  detected: 1793 (17.93%)\n"}};
  for (const Case& c : kCases) {
    std::ostringstream out;
    write_detected_line(out, c.detected, c.requested);
    EXPECT_EQ(out.str(), c.line);
  }
  std::ostringstream out;
  write_paths_line(out, "dir/a b.csv");
  EXPECT_EQ(out.str(), "  paths: dir/a b.csv\n");
}

TEST(PathFile, WritesHeaderAndRowsAndReplacesAnExistingFile) {
  const auto folder = testing::make_temp_dir();
  const std::string path = (folder / "paths.csv").string();
  {
    std::FILE* old = std::fopen(path.c_str(), "w");
    std::fputs("old content that is longer than the new one\n", old);
    std::fclose(old);
  }
  auto file = open_path_file(path);
  ASSERT_TRUE(file);
  write_path_header(*file);
  SourcePhoton photon;
  const PhotonPath row = start_path(7, {1, 2, 3});
  // More rows than the buffer holds, so whole blocks go out during the run.
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(write_path_row(*file, photon, row));
  ASSERT_TRUE(close_path_file(*file));
  const std::string text = testing::read_file(path);
  const std::string expected_row = row_text(photon, row);
  EXPECT_EQ(text.size(), kPathHeader.size() + 20000 * expected_row.size());
  EXPECT_EQ(text.substr(0, kPathHeader.size()), kPathHeader);
  EXPECT_EQ(text.substr(text.size() - expected_row.size()), expected_row);
  std::filesystem::remove_all(folder);
}

TEST(PathFile, RefusesPathsThatCannotBeOpened) {
  const auto folder = testing::make_temp_dir();
  EXPECT_FALSE(open_path_file(""));
  EXPECT_FALSE(open_path_file(folder.string()));
  EXPECT_FALSE(open_path_file((folder / "missing" / "paths.csv").string()));
  std::filesystem::remove_all(folder);
}

TEST(PathFile, ReportsAFullDevice) {
  auto file = open_path_file("/dev/full");
  ASSERT_TRUE(file);
  write_path_header(*file);
  const SourcePhoton photon;
  const PhotonPath row = start_path(0, {});
  // A small run fails only when the last rows are flushed ...
  EXPECT_TRUE(write_path_row(*file, photon, row));
  EXPECT_FALSE(close_path_file(*file));
  // ... a long one as soon as the first block is handed over.
  auto long_file = open_path_file("/dev/full");
  ASSERT_TRUE(long_file);
  bool failed_early = false;
  for (int i = 0; i < 100000 && !failed_early; ++i) failed_early = !write_path_row(*long_file, photon, row);
  EXPECT_TRUE(failed_early);
  EXPECT_FALSE(close_path_file(*long_file));
}

}  // namespace
}  // namespace raylume
