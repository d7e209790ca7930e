#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "analysis/psf_options.h"
#include "model/path_file.h"
#include "tests/test_support.h"

namespace raylume {
namespace {

using testing::read_file;

class PsfProgram : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testing::make_temp_dir(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  testing::ProgramRun run(const std::string& program, const std::vector<std::string>& args) {
    return testing::run_program(program, args, folder_);
  }
  testing::ProgramRun psf(const std::vector<std::string>& args) { return run(RAYLUME_PSF_PROGRAM, args); }
  void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  std::filesystem::path folder_;
};

// Five detected photons about (1, 1) at distances 2, 2, 2, 2 and 0, emitted
// 0 to 4 ns apart with equal paths; two others.
const std::string kRows =
    "0,400,0,0.5,1,detected,3,88,3,1,60,3,1,0,3,1,28,0,0,0\n"
    "1,400,1,0.5,1,detected,3,88,1,3,60,1,3,0,1,3,28,0,0,0\n"
    "2,400,2,0.5,1,detected,3,88,-1,1,60,-1,1,0,-1,1,28,0,0,0\n"
    "3,400,3,0.5,1,detected,4,88,1,-1,60,1,-1,0,7,7,3,1,-1,28\n"
    "4,400,4,0.5,1,detected,3,88,1,1,60,1,1,0,1,1,28,0,0,0\n"
    "5,400,0,0.25,0,missed_screen,3,88,9,9,60,9,9,0,9,9,28,0,0,0\n"
    "6,400,0,1,0,missed_primary,1,0,-9,9,60,0,0,0,0,0,0,0,0,0\n";

TEST_F(PsfProgram, MeasuresAKnownSpot) {
  write("spot.csv", std::string(kPathHeader) + kRows);
  const auto result = psf({"spot.csv"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "PSF of spot.csv: 7 photons\n"
            "  detected: 5 (71.4286%)\n"
            "  missed_primary: 1\n"
            "  missed_screen: 1\n"
            "  detected weight: 2.5 of 3.75\n"
            "  centroid: 1, 1 m\n"
            "  rms radius: 1.78885 m\n"
            "  80% radius: 2 m (diameter 4 m)\n"
            "  arrival time: mean 295.536 ns, rms spread 1.41421 ns\n"  // 88 m / c = 293.536 ns, plus 0 to 4
            "  80% arrival window: 3 ns\n");
  const auto all = psf({"--fraction", "1", "spot.csv"});
  EXPECT_NE(all.out.find("  100% radius: 2 m (diameter 4 m)\n"), std::string::npos);
  const auto one = psf({"spot.csv", "--fraction", "0.2"});
  EXPECT_NE(one.out.find("  20% radius: 0 m (diameter 0 m)\n"), std::string::npos);
}

TEST_F(PsfProgram, NoDetectedPhotonsStillCounts) {
  write("none.csv", std::string(kPathHeader) + "0,400,0,1,0,missed_primary,1,0,-9,9,60,0,0,0,0,0,0,0,0,0\n");
  const auto result = psf({"none.csv", "--svg", "none.svg"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out,
            "PSF of none.csv: 1 photons\n"
            "  detected: 0 (0%)\n"
            "  missed_primary: 1\n"
            "  detected weight: 0 of 1\n"
            "  no detected photons: no spot can be measured\n");
  EXPECT_NE(read_file(folder_ / "none.svg").find("no spot can be measured"), std::string::npos);
  write("empty.csv", std::string(kPathHeader));
  EXPECT_EQ(psf({"empty.csv"}).out,
            "PSF of empty.csv: 0 photons\n"
            "  detected: 0\n"
            "  detected weight: 0 of 0\n"
            "  no detected photons: no spot can be measured\n");
}

TEST_F(PsfProgram, FileErrorsNameTheFileAndLine) {
  std::string broken = kRows;
  broken.replace(broken.find("missed_screen"), 13, "missed_scree");
  write("broken.csv", std::string(kPathHeader) + broken);
  write("header.csv", "photon_id,wavelength_nm\n" + kRows);
  write("blank.csv", "");
  std::string not_finite = kRows;
  not_finite.replace(not_finite.find("-1,1,28"), 2, "nan");
  write("nan.csv", std::string(kPathHeader) + not_finite);
  write("long.csv", std::string(kPathHeader) + kRows.substr(0, 55) + std::string(kMaxRowBytes, '7') + "\n");
  // Two detected points a largest double apart: the centroid and RMS radius
  // are finite, but the containment diameter is not.
  write("wide.csv", std::string(kPathHeader) +
                        "0,400,0,1,1,detected,3,88,0,0,60,0,0,0,1.7e308,0,28,0,0,0\n"
                        "1,400,0,1,1,detected,3,88,0,0,60,0,0,0,-1.7e308,0,28,0,0,0\n");
  write("heavy.csv", std::string(kPathHeader) +
                         "0,400,0,1e308,1,detected,3,88,0,0,60,0,0,0,1,0,28,0,0,0\n"
                         "1,400,0,1e308,1,detected,3,88,0,0,60,0,0,0,1,0,28,0,0,0\n");
  std::filesystem::create_directory(folder_ / "dir");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"broken.csv"}, "broken.csv:7: malformed row: unknown status 'missed_scree'\n"},
      {{"header.csv"}, "header.csv:1: not a path file: the first line is not the path-file header\n"},
      {{"blank.csv"}, "blank.csv:1: not a path file: the first line is not the path-file header\n"},
      {{"missing.csv"}, "Cannot read missing.csv\n"},
      {{"dir"}, "Cannot read dir\n"},
      {{"--fraction", "0", "x.csv"}, std::string(kFractionMessage)},
      {{"x.csv", "--fraction", "1.5"}, std::string(kFractionMessage)},
      {{"x.csv", "--fraction", "nan"}, std::string(kFractionMessage)},
      {{"nan.csv"}, "nan.csv:4: malformed row: non-finite x2_m 'nan'\n"},
      {{"long.csv"}, "long.csv:3: malformed row: longer than 512 bytes, the longest a row can be\n"},
      {{"/dev/zero"}, "/dev/zero:1: not a path file: the first line is not the path-file header\n"},
      {{"wide.csv"}, "wide.csv: the spot is too wide to measure in doubles\n"},
      {{"heavy.csv"}, "heavy.csv: the source weights add up to more than a double can hold\n"},
      {{"esc\x1b[2J\n.csv"}, "Cannot read esc\\x1b[2J\\x0a.csv\n"},
      {{"broken.csv", "--svg", "broken.csv"}, "--svg names the path file being read: broken.csv\n"},
      {{"broken.csv", "--svg", "./broken.csv"}, "--svg names the path file being read: broken.csv\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto result = psf(c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(read_file(folder_ / "broken.csv"), std::string(kPathHeader) + broken);
  write("spot.csv", std::string(kPathHeader) + kRows);
  const auto svg = psf({"spot.csv", "--svg", "missing/spot.svg"});
  EXPECT_EQ(svg.exit_code, 1);
  EXPECT_EQ(svg.err, "Cannot write missing/spot.svg\n");
}

TEST_F(PsfProgram, UsageErrors) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--help"}, {"-h"}, {"a.csv", "-h"}, {"a.csv", "b.csv"}, {"a.csv", "--svg"}, {"a.csv", "--fraction"}, {"--bogus", "a.csv"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto result = psf(args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, kPsfUsage);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(PsfProgram, HugeButFiniteCoordinatesGiveAFiniteSpot) {
  write("far.csv", std::string(kPathHeader) +
                       "0,400,0,1,1,detected,3,88,0,0,60,0,0,0,8e307,4,28,0,0,0\n"
                       "1,400,0,1,1,detected,3,88,0,0,60,0,0,0,-8e307,4,28,0,0,0\n");
  const auto result = psf({"far.csv"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("  centroid: 0, 4 m\n  rms radius: 8e+307 m\n  80% radius: 8e+307 m (diameter 1.6e+308 m)\n"), std::string::npos) << result.out;
}

TEST_F(PsfProgram, CurveTitleAndSizesOnTheSky) {
  write("spot.csv", std::string(kPathHeader) + kRows);
  const auto result = psf({"spot.csv", "--curve", "curve.csv", "--svg", "spot.svg", "--title", "Known \x1b spot",
                           "--focal-length-m", "2"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // One point at distance 0, four at 2: the curve climbs to 1/5, then to 1.
  EXPECT_EQ(read_file(folder_ / "curve.csv"),
            "radius_m,enclosed_fraction\n0,0.20000000000000001\n2,0.40000000000000002\n2,0.59999999999999998\n"
            "2,0.80000000000000004\n2,1\n");
  // atan(1.78885 / 2) and atan(4 / 2) in degrees.
  EXPECT_NE(result.out.find("  rms radius on the sky: 41.8103 deg (2508.62 arcmin)\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("  80% diameter on the sky: 63.4349 deg (3806.1 arcmin)\n"), std::string::npos);
  const std::string svg = read_file(folder_ / "spot.svg");
  EXPECT_NE(svg.find(">Known \\x1b spot</text>"), std::string::npos);
  for (const std::string bad : {"0", "-1", "inf", "x"}) {
    const auto refused = psf({"spot.csv", "--focal-length-m", bad});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, kFocalLengthMessage);
  }
  const auto over_input = psf({"spot.csv", "--curve", "spot.csv"});
  EXPECT_EQ(over_input.err, "--curve names the path file being read: spot.csv\n");
}

TEST_F(PsfProgram, ParaboloidOnAxisFocusesToAPoint) {
  ASSERT_EQ(run(RAYLUME_VADI_PROGRAM, {"--telescope", "LST", "--output", "lst.csv"}).exit_code, 0);
  const auto result = psf({"lst.csv"});
  ASSERT_EQ(result.exit_code, 0);
  const std::string key = "  rms radius: ";
  const std::size_t at = result.out.find(key);
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(std::stod(result.out.substr(at + key.size())), 1e-9);
  EXPECT_NE(result.out.find("  detected: 10000 (100%)\n"), std::string::npos);
  // Every on-axis path to a paraboloid's focus is equally long: the arrival
  // times are all equal, to rounding.
  const std::string spread = ", rms spread ";
  const std::size_t spread_at = result.out.find(spread);
  ASSERT_NE(spread_at, std::string::npos);
  EXPECT_LT(std::stod(result.out.substr(spread_at + spread.size())), 1e-9);
}

}  // namespace
}  // namespace raylume
