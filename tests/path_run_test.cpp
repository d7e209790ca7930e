/*
 * Checks two lines of a run's summary: the detected count with its share of the requested photons
 * as a percent, and the name of the path file, printed as given.
 */
#include "model/path_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "tests/test_support.h"

namespace raylume {
namespace {

TEST(SummaryLines, DetectedPercentAndPaths) {
  struct Case {
    std::uint64_t detected;
    std::uint64_t requested;
    const char* line;
  };
  // The percent shows at most six significant digits with no trailing zeros: 1 of 3 gives 33.3333,
  // 3 of 8 gives 37.5, and 100 and 0 show no point.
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
  // Spaces and slashes pass through unquoted.
  write_paths_line(out, "dir/a b.csv");
  EXPECT_EQ(out.str(), "  paths: dir/a b.csv\n");
}

}  // namespace
}  // namespace raylume
