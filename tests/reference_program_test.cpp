/*
 * Runs the reference program as a child process in a fresh temporary folder and checks its stdout,
 * stderr, exit code and the path CSV it writes. Exit code 0 means a summary plus one CSV row per
 * photon after kPathHeader. Exit code 2 means a usage error that prints kReferenceUsage and leaves
 * the folder untouched. Exit code 1 means the source photons could not be generated, and only the
 * header is written. The same options must reproduce the file byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/path_file.h"
#include "reference/reference_options.h"
#include "tests/test_support.h"

namespace raylume {
namespace {

using testing::read_file;
using testing::run_program;

// Macro naming the executable under test; relative output paths such as the default one end up in
// folder_, where the tests read them.
constexpr const char* kProgram = RAYLUME_REFERENCE_PROGRAM;

class ReferenceProgram : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testing::make_temp_dir(); }
  void TearDown() override {
    // Owner permissions are restored first, so remove_all can still delete the folder if its
    // permissions were narrowed.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(folder_);
  }
  testing::ProgramRun run(const std::vector<std::string>& args) { return run_program(kProgram, args, folder_); }
  std::filesystem::path folder_;
};

// Counts newline characters; every written line ends in one, so 10000 photons plus the header give
// 10001.
std::size_t line_count(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST_F(ReferenceProgram, DefaultRunPrintsTheBaselineSummary) {
  const auto result = run({});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out,
            "MST baseline: 10000 artificial 400-nm star photons\n"
            "  detected: 1793 (17.93%)\n"
            "  camera shadow: 5472\n"
            "  mast shadow: 639\n"
            "  paths: artificial_mst_paths.csv\n");
  EXPECT_EQ(result.err, "");
  const std::string file = read_file(folder_ / "artificial_mst_paths.csv");
  EXPECT_EQ(line_count(file), 10001u);
  EXPECT_EQ(file.substr(0, kPathHeader.size()), kPathHeader);
  // Cuts out the first data row, which runs from the end of the header to the next newline; photon
  // 0 is stopped by the camera.
  EXPECT_EQ(file.substr(kPathHeader.size(), file.find('\n', kPathHeader.size()) + 1 - kPathHeader.size()),
            "0,400,0,1,0,blocked_camera,2,44.875,0.042426406871192854,0,50,0.042426406871192854,0,5.125,"
            "0,0,0,0,0,0\n");

  // The same options give the same bytes.
  std::filesystem::rename(folder_ / "artificial_mst_paths.csv", folder_ / "first.csv");
  // Renaming the first file away forces this run to create the default file afresh rather than
  // find it already there.
  EXPECT_EQ(run({}).exit_code, 0);
  EXPECT_EQ(read_file(folder_ / "artificial_mst_paths.csv"), read_file(folder_ / "first.csv"));
}

TEST_F(ReferenceProgram, NoStructure) {
  const auto result = run({"--no-structure", "--output", "open.csv"});
  EXPECT_EQ(result.exit_code, 0);
  // Without the structure, both shadow counts drop to zero and 7700 of the 10000 photons reach the
  // detector.
  EXPECT_EQ(result.out,
            "MST baseline: 10000 artificial 400-nm star photons\n"
            "  detected: 7700 (77%)\n"
            "  camera shadow: 0\n"
            "  mast shadow: 0\n"
            "  paths: open.csv\n");
}

TEST_F(ReferenceProgram, OtherSourcesAndWavelength) {
  const auto illuminator = run({"--source", "illuminator", "--photons", "100", "--wavelength-nm", "532.123456"});
  EXPECT_EQ(illuminator.exit_code, 0);
  // The summary rounds the wavelength to six significant digits (532.123), while the CSV row
  // checked below writes 17 digits (532.12345600000003), which is enough to round-trip the double.
  EXPECT_EQ(illuminator.out.substr(0, illuminator.out.find('\n')),
            "MST baseline: 100 artificial 532.123-nm illuminator photons");
  const std::string file = read_file(folder_ / "artificial_mst_paths.csv");
  EXPECT_EQ(line_count(file), 101u);
  EXPECT_NE(file.find("\n0,532.12345600000003,0,"), std::string::npos);

  const auto laser = run({"--source", "laser", "--divergence-deg", "1", "--photons", "10"});
  EXPECT_EQ(laser.exit_code, 0);
  EXPECT_EQ(laser.out.substr(0, laser.out.find('\n')), "MST baseline: 10 artificial 400-nm laser photons");
}

TEST_F(ReferenceProgram, UsageErrorsCreateNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"--help"}, {"-h"}, {"--photons=5"}, {"--photons"}, {"--photons", "0"}, {"--source", "Laser"},
      {"--distance-m", "0"}, {"--wavelength-nm", "-1"}, {"--field-x-deg", "1e400"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto result = run(args);
    // Every usage error exits with 2, prints the usage text on stdout, writes nothing to stderr
    // and leaves the folder empty.
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, kReferenceUsage);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
  }
}

TEST_F(ReferenceProgram, UsageErrorLeavesAnExistingFileUntouched) {
  std::ofstream(folder_ / "artificial_mst_paths.csv") << "keep me\n";
  // The bad option comes after a valid one, yet the existing default file must still be left as it
  // was.
  EXPECT_EQ(run({"--photons", "5", "--bogus"}).exit_code, 2);
  EXPECT_EQ(read_file(folder_ / "artificial_mst_paths.csv"), "keep me\n");
}

TEST_F(ReferenceProgram, ExistingFileIsReplaced) {
  std::ofstream(folder_ / "paths.csv") << std::string(100000, 'x');
  // The new, shorter file must fully replace the 100000 bytes: the header plus three rows, with no
  // leftover x characters.
  EXPECT_EQ(run({"--photons", "3", "--output", "paths.csv"}).exit_code, 0);
  const std::string file = read_file(folder_ / "paths.csv");
  EXPECT_EQ(line_count(file), 4u);
  EXPECT_EQ(file.find("xx"), std::string::npos);
}

TEST_F(ReferenceProgram, PhotonsThatCannotBeGenerated) {
  // Three inputs that parse but fail later. The first is a count too large to allocate. The second
  // is a laser whose 90-degree divergence the generator refuses even though the parser allows it.
  // The third is an illuminator at 1e155 m, whose squared distance is larger than the largest
  // double.
  const std::vector<std::vector<std::string>> cases = {
      {"--photons", "18446744073709551615"},
      {"--source", "laser", "--divergence-deg", "90"},
      {"--source", "illuminator", "--distance-m", "1e155"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto result = run(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Cannot generate the requested source photons\n");
    // The file is still created, but it holds only the header.
    EXPECT_EQ(read_file(folder_ / "artificial_mst_paths.csv"), kPathHeader);
  }
}

// The star source ignores --divergence-deg, so 0 and 90 give byte-identical files.
TEST_F(ReferenceProgram, DivergenceDoesNotAffectTheStar) {
  EXPECT_EQ(run({"--photons", "200", "--output", "a.csv"}).exit_code, 0);
  EXPECT_EQ(run({"--photons", "200", "--output", "b.csv", "--divergence-deg", "90"}).exit_code, 0);
  EXPECT_EQ(read_file(folder_ / "a.csv"), read_file(folder_ / "b.csv"));
}

}  // namespace
}  // namespace raylume
