/*
 * Drives read_reference_command_line with argument lists. An empty list gives the defaults. Each
 * option takes the next argument as its value, and a later repeat overrides an earlier one. Any
 * malformed, out-of-range or unknown argument makes the whole read return nothing rather than a
 * partial result.
 */
#include "reference/reference_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace raylume {
namespace {

// Thin wrapper so that each case can pass a braced list of string_views.
std::optional<ReferenceOptions> read(std::vector<std::string_view> args) {
  return read_reference_command_line(args);
}

TEST(ReferenceCommandLine, DefaultsWithNoArguments) {
  const auto options = read({});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->photon_count, 10000u);
  EXPECT_EQ(options->output_path, "artificial_mst_paths.csv");
  EXPECT_TRUE(options->structure_enabled);
  EXPECT_EQ(options->source, SourceKind::star);
  EXPECT_EQ(options->field_x_deg, 0.0);
  EXPECT_EQ(options->field_y_deg, 0.0);
  EXPECT_EQ(options->distance_m, 50.0);
  EXPECT_EQ(options->divergence_deg, 0.0);
  EXPECT_EQ(options->wavelength_nm, 400.0);
}

TEST(ReferenceCommandLine, ReadsEveryOption) {
  // "--output" takes the next argument as it is, so the path becomes "--photons". The later
  // "--photons 7" overrides the 5, and a repeated "--no-structure" is accepted.
  const auto options = read({"--photons", "5", "--output", "--photons", "--no-structure", "--source", "laser",
                             "--field-x-deg", "-90", "--field-y-deg", "2.5", "--distance-m", "12",
                             "--divergence-deg", "-0", "--wavelength-nm", "532.5", "--photons", "7",
                             "--no-structure"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->photon_count, 7u);
  EXPECT_EQ(options->output_path, "--photons");
  EXPECT_FALSE(options->structure_enabled);
  EXPECT_EQ(options->source, SourceKind::laser);
  EXPECT_EQ(options->field_x_deg, -90.0);
  EXPECT_EQ(options->field_y_deg, 2.5);
  EXPECT_EQ(options->distance_m, 12.0);
  // "-0" is accepted for divergence, and its negative sign survives parsing.
  EXPECT_TRUE(std::signbit(options->divergence_deg));
  EXPECT_EQ(options->wavelength_nm, 532.5);
  EXPECT_EQ(source_word(options->source), "laser");
}

TEST(ReferenceCommandLine, UsageErrors) {
  // Covers the help flags, the "--opt=value" form, a missing or non-positive count, a source that
  // differs only in case, a zero or negative-zero distance or wavelength, a divergence just below
  // zero, a value that overflows a double, a stray extra argument, and an unknown option placed
  // after valid ones.
  const std::vector<std::vector<std::string_view>> cases = {
      {"--help"},
      {"-h"},
      {"--photons=5"},
      {"--photons"},
      {"--photons", "0"},
      {"--photons", "-5"},
      {"--output"},
      {"--source", "Laser"},
      {"--source", "sun"},
      {"--distance-m", "0"},
      {"--distance-m", "-0"},
      {"--wavelength-nm", "-1"},
      {"--wavelength-nm", "0"},
      {"--wavelength-nm", "-0"},
      {"--divergence-deg", "-1e-300"},
      {"--field-x-deg", "1e400"},
      {"--field-y-deg", "abc"},
      {"--photons", "5", "extra"},
      {"--no-structure", "--no-structure", "--bogus", "--photons", "5"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_FALSE(read(args));
  }
}

TEST(ReferenceCommandLine, AcceptsTheBoundaryValues) {
  // Divergence accepts both ends of the 0 to 90 degree range.
  EXPECT_TRUE(read({"--divergence-deg", "0"}));
  EXPECT_TRUE(read({"--divergence-deg", "90"}));
  // A repeated --source is allowed.
  EXPECT_TRUE(read({"--source", "illuminator", "--source", "star"}));
}

}  // namespace
}  // namespace raylume
