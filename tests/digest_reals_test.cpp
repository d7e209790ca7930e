// Every real of the files the digest tests guard, checked on its own: read
// back, it must print again as printf's %.17g prints it. The digests then
// pin those exact bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace raylume {
namespace {

struct DigestRun {
  const char* program;
  std::vector<std::string> args;
};

// The same runs as the digest tests.
const DigestRun kRuns[] = {
    {RAYLUME_REFERENCE_PROGRAM, {}},
    {RAYLUME_REFERENCE_PROGRAM, {"--no-structure"}},
    {RAYLUME_REFERENCE_PROGRAM, {"--source", "illuminator"}},
    {RAYLUME_REFERENCE_PROGRAM, {"--source", "laser", "--divergence-deg", "1"}},
    {RAYLUME_VADI_PROGRAM, {"--telescope", "LST"}},
    {RAYLUME_VADI_PROGRAM, {"--telescope", "MST"}},
    {RAYLUME_VADI_PROGRAM, {"--telescope", "SST"}},
    {RAYLUME_VADI_PROGRAM, {"--telescope", "SCT"}},
    {RAYLUME_VADI_PROGRAM, {"--telescope", "SCT", "--field-x-deg", "1"}},
};

// Columns 0 (photon_id), 5 (status) and 6 (point_count) are not reals.
bool is_real_column(int column) { return column != 0 && column != 5 && column != 6; }

TEST(DigestFiles, EveryRealPrintsAsPrintfWould) {
  const auto folder = testing::make_temp_dir();
  for (const DigestRun& run : kRuns) {
    std::vector<std::string> args = run.args;
    args.insert(args.end(), {"--output", "paths.csv"});
    ASSERT_EQ(testing::run_program(run.program, args, folder).exit_code, 0);
    const std::string text = testing::read_file(folder / "paths.csv");
    std::size_t reals = 0;
    std::size_t line_start = text.find('\n') + 1;  // past the header
    while (line_start < text.size()) {
      const std::size_t line_end = text.find('\n', line_start);
      int column = 0;
      for (std::size_t start = line_start; start <= line_end; ++column) {
        std::size_t end = text.find(',', start);
        if (end > line_end) end = line_end;
        const std::string field = text.substr(start, end - start);
        if (is_real_column(column)) {
          char printed[64];
          std::snprintf(printed, sizeof printed, "%.17g", std::strtod(field.c_str(), nullptr));
          ASSERT_EQ(field, printed) << run.program << " row at byte " << line_start << " column " << column;
          ++reals;
        }
        start = end + 1;
      }
      line_start = line_end + 1;
    }
    EXPECT_EQ(reals, 10000u * 17u);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace raylume
