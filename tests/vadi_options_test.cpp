/*
 * Tests read_vadi_command_line directly. With no arguments it yields the defaults, and a repeated
 * option keeps its last value. An option's value is always the next word, even one that looks like
 * an option. Malformed, out-of-range, unknown or extra words make it return nothing.
 */
#include "prescription/vadi_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace raylume {
namespace {

std::optional<PrescriptionOptions> read(std::vector<std::string_view> args) { return read_vadi_command_line(args); }

TEST(VadiCommandLine, DefaultsAndLastOptionWins) {
  const auto none = read({});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->telescope, "");
  EXPECT_EQ(none->photon_count, 10000u);
  EXPECT_EQ(none->output_path, "vadi_paths.csv");
  EXPECT_EQ(none->wavelength_nm, 400.0);

  // The word after --output is taken as its value although it names an option. So the photon count
  // stays 5, and the second --telescope replaces SCT.
  const auto options = read({"--telescope", "SCT", "--photons", "5", "--output", "--photons", "--field-x-deg",
                             "90", "--field-y-deg", "-1.5", "--wavelength-nm", "532.5", "--telescope", "lst"});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->telescope, "lst");
  EXPECT_EQ(options->photon_count, 5u);
  EXPECT_EQ(options->output_path, "--photons");
  EXPECT_EQ(options->field_x_deg, 90.0);
  EXPECT_EQ(options->field_y_deg, -1.5);
  EXPECT_EQ(options->wavelength_nm, 532.5);
}

TEST(VadiCommandLine, UsageErrors) {
  const std::vector<std::vector<std::string_view>> cases = {
      {"--telescope"},       {"--photons", "0"},          {"--photons", "-5"},   {"--wavelength-nm", "0"},
      {"--wavelength-nm", "-1"}, {"--wavelength-nm", "-0"}, {"--field-x-deg", "abc"}, {"--telescope=LST"},
      {"--help"},            {"--no-structure"},          {"--telescope", "LST", "extra"},
      {"--telescope", "XYZ", "--photons", "0"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_FALSE(read(args));
  }
}

}  // namespace
}  // namespace raylume
