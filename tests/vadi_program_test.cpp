/*
 * Runs the vadi program as a separate process in a fresh temporary folder per test, and checks its
 * exit code, standard output, standard error and the path file it writes. Whole runs at two field
 * angles must reproduce fixed per-status row counts. Usage errors exit 2 with the usage text on
 * standard output, take precedence over an unknown telescope, and leave an existing file
 * untouched. A missing or unknown telescope exits 2 with the telescope message and creates
 * nothing. A count too large to generate exits 1 and leaves the existing output file untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "model/path_file.h"
#include "prescription/vadi_options.h"
#include "tests/test_support.h"

namespace raylume {
namespace {

using testing::read_file;

constexpr const char* kProgram = RAYLUME_VADI_PROGRAM;

class VadiProgram : public ::testing::Test {
 protected:
  // Each test gets its own empty folder, which UnknownTelescopeCreatesNothing relies on when it
  // checks the folder stays empty; TearDown removes it with everything in it.
  void SetUp() override { folder_ = testing::make_temp_dir(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  testing::ProgramRun run(const std::vector<std::string>& args) {
    return testing::run_program(kProgram, args, folder_);
  }
  std::filesystem::path folder_;
};

// Rows per status word in a path file.
std::map<std::string, int> status_counts(const std::string& file) {
  std::map<std::string, int> counts;
  std::istringstream lines(file);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::size_t start = 0;
    // The first getline skips the header. Each find steps start past one more comma, so after five
    // it sits at the sixth field, the status word; for a row "a,b,c,d,e,detected,f" that is
    // "detected".
    for (int column = 0; column < 5; ++column) start = line.find(',', start) + 1;
    ++counts[line.substr(start, line.find(',', start) - start)];
  }
  return counts;
}

TEST_F(VadiProgram, WholeRunsReproduceTheDesignCounts) {
  struct Case {
    std::string telescope;
    std::string field_x;
    std::string first_line;
    std::map<std::string, int> counts;
  };
  // The first line is compared only for the on-axis cases; an empty string skips it. Each case's
  // counts add up to 10000, the default photon count, for example 2396 + 4507 + 3097, so every
  // photon has exactly one row.
  const Case cases[] = {
      {"LST", "0", "LSTN-design reference optical trace: 10000 400-nm photons", {{"detected", 10000}}},
      {"MST", "0", "MSTx-NectarCam reference optical trace: 10000 400-nm photons", {{"detected", 10000}}},
      {"SST", "0", "SSTS-design reference optical trace: 10000 400-nm photons",
       {{"detected", 2741}, {"missed_screen", 7259}}},
      {"SCT", "0", "SCTS-design reference optical trace: 10000 400-nm photons",
       {{"detected", 484}, {"missed_screen", 9516}}},
      {"LST", "1", "", {{"detected", 9433}, {"missed_primary", 567}}},
      {"MST", "1", "", {{"detected", 8899}, {"missed_primary", 1101}}},
      {"SST", "1", "", {{"detected", 2396}, {"missed_screen", 4507}, {"missed_primary", 3097}}},
      {"SCT", "1", "", {{"detected", 471}, {"missed_screen", 8159}, {"missed_primary", 1370}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.telescope + " at " + c.field_x + " degrees");
    const auto result = run({"--telescope", c.telescope, "--field-x-deg", c.field_x});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    if (!c.first_line.empty()) {
      EXPECT_EQ(result.out.substr(0, result.out.find('\n')), c.first_line);
    }
    const std::string detected = std::to_string(c.counts.at("detected"));
    // The count is matched with the space and opening parenthesis that follow it, so 484 cannot
    // match the start of a longer number such as 4840.
    EXPECT_NE(result.out.find("\n  detected: " + detected + " ("), std::string::npos);
    EXPECT_NE(result.out.find("\n  paths: vadi_paths.csv\n"), std::string::npos);
    // Comparing whole maps also fails on any status word the case does not list.
    EXPECT_EQ(status_counts(read_file(folder_ / "vadi_paths.csv")), c.counts);
  }
}

TEST_F(VadiProgram, SummaryAndRowsCarryTheWavelength) {
  // A lower-case lst is accepted, as the expected heading shows.
  const auto result = run({"--telescope", "lst", "--photons", "4", "--wavelength-nm", "532.5", "--output", "w.csv"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out,
            "LSTN-design reference optical trace: 4 532.5-nm photons\n"
            "  detected: 4 (100%)\n"
            "  paths: w.csv\n");
  const std::string file = read_file(folder_ / "w.csv");
  EXPECT_EQ(file.substr(0, kPathHeader.size()), kPathHeader);
  std::istringstream rows(file.substr(kPathHeader.size()));
  std::string row;
  int count = 0;
  while (std::getline(rows, row)) {
    // The six characters after each row's first comma must be the wavelength 532.5 and its comma,
    // so the wavelength is the second field of every row.
    EXPECT_EQ(row.substr(row.find(',') + 1, 6), "532.5,");
    ++count;
  }
  EXPECT_EQ(count, 4);
}

TEST_F(VadiProgram, DesignNamesAreAcceptedAndTheLastTelescopeWins) {
  const auto named = run({"--telescope", "MSTx-NectarCam", "--photons", "3"});
  EXPECT_EQ(named.exit_code, 0);
  // Only the text before the first colon is compared: the heading without the photon count.
  EXPECT_EQ(named.out.substr(0, named.out.find(':')), "MSTx-NectarCam reference optical trace");
  const auto twice = run({"--telescope", "SCT", "--telescope", "lst", "--photons", "3"});
  EXPECT_EQ(twice.out.substr(0, twice.out.find(':')), "LSTN-design reference optical trace");
}

TEST_F(VadiProgram, UnknownTelescopeCreatesNothing) {
  // No arguments at all, and an empty telescope name, are treated like an unknown telescope, not
  // as usage errors.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--telescope", "XYZ"}, {"--telescope", ""}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto result = run(args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kTelescopeMessage);
    // An empty folder shows that no path file was created, not even an empty one.
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
  }
}

TEST_F(VadiProgram, UsageErrorsTakePrecedence) {
  // This file's contents must survive every case below, so usage errors must be found before the
  // output is opened.
  std::ofstream(folder_ / "vadi_paths.csv") << "keep me\n";
  // The last case pairs an unknown telescope with an unknown option, and the usage error must be
  // the one reported.
  const std::vector<std::vector<std::string>> cases = {
      {"--telescope"}, {"--telescope", "LST", "--photons", "0"}, {"--photons", "-5"},
      {"--wavelength-nm", "0"}, {"--wavelength-nm", "-1"}, {"--field-x-deg", "abc"}, {"--telescope=LST"},
      {"--help"}, {"--telescope", "XYZ", "--bogus"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto result = run(args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, kVadiUsage);
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(read_file(folder_ / "vadi_paths.csv"), "keep me\n");
}

TEST_F(VadiProgram, HugeCountIsRefusedBeforeTheFileIsTouched) {
  std::ofstream(folder_ / "vadi_paths.csv") << "keep me\n";
  // The count passes the usage checks but cannot be generated, so the run exits 1 rather than 2,
  // and the existing file is left as it was.
  const auto result = run({"--telescope", "LST", "--photons", "18446744073709551615"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Cannot generate the requested source photons\n");
  EXPECT_EQ(read_file(folder_ / "vadi_paths.csv"), "keep me\n");
}

TEST_F(VadiProgram, QuarterTurnFieldStillWritesEveryRow) {
  const auto result = run({"--telescope", "MST", "--photons", "20", "--field-x-deg", "90"});
  EXPECT_EQ(result.exit_code, 0);
  const std::string file = read_file(folder_ / "vadi_paths.csv");
  // Twenty rows plus the header make 21 newlines: even at a field of 90 degrees every photon still
  // gets its row.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 21);
}

}  // namespace
}  // namespace raylume
