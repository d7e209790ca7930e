#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "analysis/psf_options.h"
#include "model/path_file.h"
#include "model/program_main.h"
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
            "  collected fraction: 0.666667 (source weight times throughput, detected over all)\n"
            "  centroid: 1, 1 m\n"
            "  rms radius: 1.78885 m\n"
            "  80% radius: 2 m (diameter 4 m)\n"
            "  arrival time: mean 295.536 ns, rms spread 1.41421 ns\n"  // 88 m / c = 293.536 ns, plus 0 to 4
            "  80% arrival window: 3 ns\n"
            // Four photons come straight down; one's last leg runs 6 m across
            // x, 8 across y and 25 up: atan(10 / 25) = 21.8014 degrees.
            "  incidence to the z axis: mean 4.36028 deg, max 21.8014 deg\n");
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
            "  collected fraction: 0 (source weight times throughput, detected over all)\n"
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
  // A weight or a throughput that is no share of light.
  std::string negative = kRows;
  negative.replace(negative.find("1,400,1,0.5"), 11, "1,400,1,-0.25");
  write("negative.csv", std::string(kPathHeader) + negative);
  std::string bright = kRows;
  bright.replace(bright.find("0.5,1,detected"), 14, "0.5,1.5,detected");
  write("bright.csv", std::string(kPathHeader) + bright);
  // A file cut short within its last row, before its line feed: its last
  // number may have lost digits and still read as one.
  const std::string whole = std::string(kPathHeader) + kRows;
  write("cut.csv", whole.substr(0, whole.size() - 1));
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
      {{"nan.csv"}, "nan.csv:4: malformed row: non-finite x2_m 'nan'\n"},
      {{"long.csv"}, "long.csv:3: malformed row: longer than 512 bytes, the longest a row can be\n"},
      {{"/dev/zero"}, "/dev/zero:1: not a path file: the first line is not the path-file header\n"},
      {{"wide.csv"}, "wide.csv: the spot is too wide to measure in doubles\n"},
      {{"heavy.csv"}, "heavy.csv: the source weights add up to more than a double can hold\n"},
      {{"esc\x1b[2J\n.csv"}, "Cannot read esc\\x1b[2J\\x0a.csv\n"},
      {{"negative.csv"}, "negative.csv:3: malformed row: source_weight -0.25 is negative\n"},
      {{"bright.csv"}, "bright.csv:2: malformed row: throughput 1.5 is not between 0 and 1\n"},
      {{"cut.csv"}, "cut.csv:8: malformed row: no line feed at its end (the file is cut short)\n"},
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

TEST_F(PsfProgram, NoArgumentsOrHelpPrintTheUsage) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--help"}, {"-h"}, {"a.csv", "-h"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto result = psf(args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, kPsfUsage);
    EXPECT_EQ(result.err, "");
  }
}

// A command line that cannot be run says what is wrong in one line that
// names the option (or argument) at fault, reads nothing and writes nothing:
// the outputs named are not created, and existing files keep their bytes.
TEST_F(PsfProgram, UsageErrorsNameTheOption) {
  write("spot.csv", std::string(kPathHeader) + kRows);
  write("kept.svg", "mine\n");
  std::filesystem::create_directory(folder_ / "sub");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"--fraction", "0", "spot.csv"}, std::string(kFractionMessage)},
      {{"spot.csv", "--fraction", "1.5"}, std::string(kFractionMessage)},
      {{"spot.csv", "--fraction", "nan"}, std::string(kFractionMessage)},
      {{"spot.csv", "--focal-length-m", "0"}, std::string(kFocalLengthMessage)},
      {{"spot.csv", "--focal-length-m", "inf"}, std::string(kFocalLengthMessage)},
      {{"spot.csv", "--beam-area-m2", "0"}, std::string(kBeamAreaMessage)},
      {{"spot.csv", "--beam-area-m2", "-12.5"}, std::string(kBeamAreaMessage)},
      {{"spot.csv", "--beam-area-m2", "nan"}, std::string(kBeamAreaMessage)},
      {{"spot.csv", "--pixel-size-m", "0"}, std::string(kPixelSizeMessage)},
      {{"spot.csv", "--pixel-size-m", "-0.05"}, std::string(kPixelSizeMessage)},
      {{"spot.csv", "--pixel-size-m", "inf"}, std::string(kPixelSizeMessage)},
      {{"spot.csv", "--pixel-size-m", "0.05", "--pixel-shape", "circle"}, std::string(kPixelShapeMessage)},
      {{"spot.csv", "--pixel-size-m", "0.05", "--pixel-shape", "square", "--pixel-shape", "Hexagon"},
       std::string(kPixelShapeMessage)},
      {{"spot.csv", "--pixel-shape", "square"}, "--pixel-shape: needs --pixel-size-m, the pixels' size"},
      {{"spot.csv", "--fraction"}, "--fraction: needs a value"},
      {{"spot.csv", "--json"}, "--json: needs a value"},
      {{"spot.csv", "--svg", ""}, "--svg: must name a file"},
      {{"spot.csv", "--incidence", ""}, "--incidence: must name a file"},
      {{"spot.csv", "--json", "a", "--incidence", "./a"}, "--incidence: names the same file as --json (./a)"},
      {{"--bogus", "spot.csv"}, "--bogus: no such option"},
      {{"spot.csv", "--Json", "x"}, "--Json: no such option"},
      {{"spot.csv", "--\x1b[2J"}, "--\\x1b[2J: no such option"},
      {{"spot.csv", "b.csv"}, "b.csv: a second path file; raylume_psf reads one (spot.csv)"},
      {{"--fraction", "0.5"}, "no path file given"},
      // An output over the path file, by any path to it, and two outputs
      // over one file, existing or not.
      {{"spot.csv", "--svg", "spot.csv"}, "--svg: names the path file being read (spot.csv)"},
      {{"spot.csv", "--curve", "./spot.csv"}, "--curve: names the path file being read (./spot.csv)"},
      {{"spot.csv", "--json", "sub/../spot.csv"}, "--json: names the path file being read (sub/../spot.csv)"},
      {{"spot.csv", "--svg", "new.svg", "--curve", "new.svg"}, "--curve: names the same file as --svg (new.svg)"},
      {{"spot.csv", "--svg", "new.svg", "--curve", "./new.svg"}, "--curve: names the same file as --svg (./new.svg)"},
      {{"spot.csv", "--svg", "kept.svg", "--json", "./kept.svg"}, "--json: names the same file as --svg (./kept.svg)"},
      {{"spot.csv", "--curve", "sub/c", "--json", "sub/../sub/c"},
       "--json: names the same file as --curve (sub/../sub/c)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto result = psf(c.args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.line + "\n" + std::string(kPsfUsagePointer));
  }
  EXPECT_EQ(read_file(folder_ / "spot.csv"), std::string(kPathHeader) + kRows);
  EXPECT_EQ(read_file(folder_ / "kept.svg"), "mine\n");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "new.svg"));
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "sub"));
}

// "-" names the standard streams: the path file read from standard input,
// one output written to standard output, and then the report on standard
// error, so that the output is all a pipe carries.
TEST_F(PsfProgram, StandardStreams) {
  write("spot.csv", std::string(kPathHeader) + kRows);
  const std::string report = psf({"spot.csv"}).out;
  const auto from_input = [&](const std::string& text) {
    std::string named = text;
    named.replace(named.find("spot.csv"), 8, "standard input");
    return named;
  };
  testing::RunSetup piped;
  piped.stdin_path = "spot.csv";
  ASSERT_EQ(testing::run_program(RAYLUME_PSF_PROGRAM, {"spot.csv", "--json", "file.json"}, folder_).exit_code, 0);
  std::string json_of_input = read_file(folder_ / "file.json");
  json_of_input.replace(json_of_input.find("\"spot.csv\""), 10, "\"-\"");
  const std::string curve =
      "radius_m,enclosed_fraction\n0,0.20000000000000001\n2,0.40000000000000002\n2,0.59999999999999998\n"
      "2,0.80000000000000004\n2,1\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"path file on standard input", {"-"}, from_input(report), ""},
      {"JSON on standard output", {"-", "--json", "-"}, json_of_input, from_input(report)},
      {"curve on standard output", {"spot.csv", "--curve", "-", "--json", "c.json"}, curve, report},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = testing::run_program(RAYLUME_PSF_PROGRAM, c.args, folder_, piped);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  const auto svg = testing::run_program(RAYLUME_PSF_PROGRAM, {"-", "--svg", "-"}, folder_, piped);
  EXPECT_EQ(svg.exit_code, 0);
  EXPECT_TRUE(svg.out.starts_with("<svg ") && svg.out.ends_with("</svg>\n"));
  EXPECT_NE(svg.out.find(">PSF of standard input</text>"), std::string::npos);
  EXPECT_EQ(svg.err, from_input(report));
}

TEST_F(PsfProgram, StandardStreamsRefused) {
  write("spot.csv", std::string(kPathHeader) + kRows);
  std::string broken = std::string(kPathHeader) + kRows;
  broken.replace(broken.find("missed_screen"), 13, "missed_scree");
  write("broken.csv", broken);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string stdin_path;
    std::string stdout_path;
    int exit_code;
    std::string err;
  };
  const std::string pointer(kPsfUsagePointer);
  const Case cases[] = {
      {"standard input twice", {"-", "-"}, "spot.csv", "", 2,
       "-: standard input given twice; raylume_psf reads one path file\n" + pointer},
      {"standard output twice", {"spot.csv", "--json", "-", "--curve", "-"}, "spot.csv", "", 2,
       "--json: names standard output (-), as --curve does; give one of them a file\n" + pointer},
      {"an output over the file standard input reads", {"-", "--json", "spot.csv"}, "spot.csv", "", 2,
       "--json: names the path file being read (spot.csv, standard input)\n" + pointer},
      {"an output into standard input", {"-", "--svg", "/dev/stdin"}, "spot.csv", "", 2,
       "--svg: names the path file being read (/dev/stdin, standard input)\n" + pointer},
      {"nothing on standard input", {"-"}, "/dev/null", "", 1,
       "standard input:1: not a path file: the first line is not the path-file header\n"},
      {"a malformed row on standard input", {"-"}, "broken.csv", "", 1,
       "standard input:7: malformed row: unknown status 'missed_scree'\n"},
      {"standard output full for the report", {"spot.csv"}, "spot.csv", "/dev/full", 1,
       "Cannot write the report to standard output\n"},
      {"standard output full for the JSON", {"spot.csv", "--json", "-"}, "spot.csv", "/dev/full", 1,
       "Cannot write standard output\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RunSetup setup;
    setup.stdin_path = c.stdin_path;
    setup.stdout_path = c.stdout_path;
    const auto result = testing::run_program(RAYLUME_PSF_PROGRAM, c.args, folder_, setup);
    EXPECT_EQ(result.exit_code, c.exit_code);
    if (c.stdout_path.empty()) {
      EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(read_file(folder_ / "spot.csv"), std::string(kPathHeader) + kRows);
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
}

// The JSON holds every measure the report prints, each real exactly, and the
// spot's frame and points for pictures drawn elsewhere.
TEST_F(PsfProgram, JsonHoldsEveryMeasureExactly) {
  write("spot.csv", std::string(kPathHeader) + kRows);
  const auto result = psf({"spot.csv", "--json", "spot.json", "--focal-length-m", "2"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(read_file(folder_ / "spot.json"),
            R"({
  "version": 1,
  "paths_file": "spot.csv",
  "photons": 7,
  "wavelength_nm": {
    "min": 400,
    "max": 400
  },
  "status_counts": {
    "detected": 5,
    "missed_primary": 1,
    "missed_screen": 1
  },
  "detected_fraction": 0.7142857142857143,
  "weight": {
    "detected": 2.5,
    "total": 3.75,
    "collected": 2.5
  },
  "collected_fraction": 0.66666666666666663,
  "fraction": 0.80000000000000004,
  "spot": {
    "centroid_m": {
      "x": 1,
      "y": 1
    },
    "rms_radius_m": 1.7888543819998317,
    "containment_radius_m": 2,
    "containment_diameter_m": 4,
    "on_sky": {
      "focal_length_m": 2,
      "rms_radius_deg": 41.810314895778596,
      "rms_radius_arcmin": 2508.6188937467159,
      "containment_diameter_deg": 63.434948822922003,
      "containment_diameter_arcmin": 3806.0969293753201
    },
    "frame": {
      "half_width_m": 2.6000000000000001,
      "farthest_m": 2,
      "point_like": false
    },
    "sample": {
      "one_in": 1,
      "x_m": [3, 1, -1, 1, 1],
      "y_m": [1, 3, 1, -1, 1]
    }
  },
  "arrival": {
    "mean_ns": 295.53640377437381,
    "rms_ns": 1.4142135623730951,
    "window_ns": 3,
    "window_start_ns": 293.53640377437381
  },
  "incidence": {
    "photons": 5,
    "mean_deg": 4.3602818972703625,
    "max_deg": 21.801409486351812,
    "bin_deg": 0.5,
    "per_bin": [4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]
  }
}
)");
  // Without detected photons the spot and the arrivals are null; without
  // photons, the fraction and the wavelengths too.
  write("none.csv", std::string(kPathHeader) + "0,400,0,1,0,missed_primary,1,0,-9,9,60,0,0,0,0,0,0,0,0,0\n");
  ASSERT_EQ(psf({"none.csv", "--json", "none.json"}).exit_code, 0);
  const std::string none = read_file(folder_ / "none.json");
  EXPECT_NE(none.find("\"status_counts\": {\n    \"detected\": 0,\n    \"missed_primary\": 1\n  },"), std::string::npos)
      << none;
  EXPECT_NE(none.find("\"detected_fraction\": 0,"), std::string::npos);
  EXPECT_NE(none.find("\"spot\": null,\n  \"arrival\": null,\n  \"incidence\": null\n}\n"), std::string::npos);
  write("empty.csv", std::string(kPathHeader));
  ASSERT_EQ(psf({"empty.csv", "--json", "empty.json"}).exit_code, 0);
  const std::string empty = read_file(folder_ / "empty.json");
  EXPECT_NE(empty.find("\"wavelength_nm\": null,"), std::string::npos) << empty;
  EXPECT_NE(empty.find("\"detected_fraction\": null,"), std::string::npos);
}

// A bounded, even sample of the points: every k-th in file order, k as small
// as keeps it to 1500.
TEST_F(PsfProgram, JsonSampleIsEvenAndBounded) {
  ASSERT_EQ(run(RAYLUME_VADI_PROGRAM, {"--telescope", "MST", "--photons", "3001", "--output", "mst.csv"}).exit_code,
            0);
  ASSERT_EQ(psf({"mst.csv", "--json", "mst.json"}).exit_code, 0);
  const std::string json = read_file(folder_ / "mst.json");
  EXPECT_NE(json.find("\"one_in\": 3,"), std::string::npos);
  const std::size_t x_at = json.find("\"x_m\": [");
  ASSERT_NE(x_at, std::string::npos);
  const std::string x_list = json.substr(x_at, json.find(']', x_at) - x_at);
  EXPECT_EQ(std::count(x_list.begin(), x_list.end(), ','), 1000);  // 1001 points: 0, 3, ..., 3000
}

// An output that cannot be written whole is not left behind, and the run
// says which one failed.
TEST_F(PsfProgram, AnOutputThatCannotBeWrittenIsRemoved) {
  ASSERT_EQ(run(RAYLUME_VADI_PROGRAM, {"--telescope", "LST", "--photons", "2000", "--output", "lst.csv"}).exit_code,
            0);
  testing::RunSetup limited;
  limited.file_size_bytes = 4096;  // the path file is read, not written: only the outputs meet the limit
  for (const std::string option : {"--json", "--svg"}) {
    SCOPED_TRACE(option);
    const auto result = testing::run_program(RAYLUME_PSF_PROGRAM, {"lst.csv", option, "out"}, folder_, limited);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "Cannot write out\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "out"));
  }
  const auto full = psf({"lst.csv", "--json", "/dev/full"});
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_EQ(full.err, "Cannot write /dev/full\n");
}

// The known spot in pixels: about the centroid (1, 1), the hexagon of 4 m
// centred on the axis holds it and the points at (-1, 1) and (1, -1), three
// of five; a square of 1.5 m centred at (1.5, 1.5) holds the centroid's point
// alone. The 80% diameter, 4 m, in pixels; a pixel of 1.5 m seen at 2 m,
// atan(0.75) = 36.8699 degrees.
TEST_F(PsfProgram, TheSpotInPixels) {
  write("spot.csv", std::string(kPathHeader) + kRows);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string lines;
  };
  const Case cases[] = {
      {"hexagons",
       {"--pixel-size-m", "4"},
       "  pixels: hexagons 4 m across the flats; the centroid's is centred at 0, 0 m\n"
       "  80% diameter: 1 pixels\n"
       "  in the centroid's pixel: 60% of the detected photons\n"},
      {"squares, on the sky",
       {"--pixel-size-m", "1.5", "--pixel-shape", "square", "--focal-length-m", "2"},
       "  pixels: squares 1.5 m on a side; the centroid's is centred at 1.5, 1.5 m\n"
       "  80% diameter: 2.66667 pixels\n"
       "  in the centroid's pixel: 20% of the detected photons\n"
       "  pixel on the sky: 36.8699 deg (2212.19 arcmin)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"spot.csv", "--json", "spot.json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = psf(args);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find(c.lines), std::string::npos) << result.out;
  }
  const std::string json = read_file(folder_ / "spot.json");
  EXPECT_NE(json.find(R"("pixel": {
      "shape": "square",
      "size_m": 1.5,
      "centre_m": {
        "x": 1.5,
        "y": 1.5
      },
      "fraction_in_centroid_pixel": 0.20000000000000001,
      "containment_diameter_pixels": 2.6666666666666665,
      "on_sky": {
        "size_deg": 36.86989764584402,
        "size_arcmin": 2212.1938587506411
      }
    },)"),
            std::string::npos)
      << json;
  // A pixel so small that the spot lies beyond any count of them, or is
  // wider than a double counts them.
  write("far.csv", std::string(kPathHeader) + "0,400,0,1,1,detected,3,88,0,0,60,0,0,0,1e10,0,28,0,0,0\n");
  const auto far = psf({"far.csv", "--pixel-size-m", "1e-300"});
  EXPECT_EQ(far.exit_code, 1);
  EXPECT_EQ(far.err, "far.csv: the spot lies too many pixels from the axis to find the centroid's pixel\n");
  write("wide.csv", std::string(kPathHeader) +
                        "0,400,0,1,1,detected,3,88,0,0,60,0,0,0,8e307,4,28,0,0,0\n"
                        "1,400,0,1,1,detected,3,88,0,0,60,0,0,0,-8e307,4,28,0,0,0\n");
  const auto wide = psf({"wide.csv", "--pixel-size-m", "0.5"});  // 1.6e308 m is 3.2e308 pixels
  EXPECT_EQ(wide.exit_code, 1);
  EXPECT_EQ(wide.err, "wide.csv: the spot is too wide to count in pixels of this size\n");
}

// A value of the JSON by its key (the first with that name), as written.
std::string json_value(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\": ");
  EXPECT_NE(at, std::string::npos) << key;
  if (at == std::string::npos) return "nan";
  const std::size_t start = at + key.size() + 4;
  return json.substr(start, json.find_first_of(",\n}", start) - start);
}

double json_real(const std::string& json, const std::string& key) { return std::stod(json_value(json, key)); }

// On axis every path to a paraboloid's focus is equally long: the arrival
// times agree to their rounding (they take a few neighbouring doubles), and
// so must their spread, at any photon count.
TEST_F(PsfProgram, OnAxisArrivalSpreadIsOneRoundingAtAnyCount) {
  for (const char* photons : {"2000", "20000", "200000"}) {
    SCOPED_TRACE(photons);
    ASSERT_EQ(run(RAYLUME_VADI_PROGRAM, {"--telescope", "LST", "--photons", photons, "--output", "lst.csv"}).exit_code,
              0);
    ASSERT_EQ(psf({"lst.csv", "--json", "lst.json"}).exit_code, 0);
    const std::string json = read_file(folder_ / "lst.json");
    const double mean = json_real(json, "mean_ns");
    EXPECT_LE(json_real(json, "rms_ns"), std::nextafter(mean, INFINITY) - mean);
  }
}

// Under any memory limit a run either completes or ends with one line
// saying memory is short, and exit code 1: never an abort, and never an
// output left behind.
TEST_F(PsfProgram, EveryMemoryLimitEndsCleanly) {
#ifdef RAYLUME_SANITIZED
  GTEST_SKIP() << "a sanitized program cannot start under a memory limit";
#endif
  // 100000 detected photons: 2.4 MB kept, 0.8 MB more to measure them.
  ASSERT_EQ(run(RAYLUME_VADI_PROGRAM, {"--telescope", "LST", "--photons", "100000", "--output", "lst.csv"}).exit_code,
            0);
  const std::string kept_prefix = "lst.csv:";
  const std::string kept_words = ": not enough memory to keep the detected photons (";
  int failures = 0;
  int completions = 0;
  for (std::uint64_t limit = 5u << 20; limit <= 20u << 20; limit += 512u << 10) {
    SCOPED_TRACE(limit);
    testing::RunSetup setup;
    setup.address_space_bytes = limit;
    const std::vector<std::string> args = {"lst.csv", "--json", "out.json", "--svg", "out.svg"};
    const auto result = testing::run_program(RAYLUME_PSF_PROGRAM, args, folder_, setup);
    if (result.exit_code == 127) continue;  // too little for the loader to start the program at all
    if (result.exit_code == 0) {
      ++completions;
      EXPECT_NE(result.out.find("  detected: 100000 (100%)\n"), std::string::npos) << result.out;
      EXPECT_TRUE(std::filesystem::exists(folder_ / "out.json") && std::filesystem::exists(folder_ / "out.svg"));
    } else {
      ++failures;
      ASSERT_EQ(result.exit_code, 1) << result.err;
      const bool while_reading = result.err.starts_with(kept_prefix) &&
                                 result.err.find(kept_words) != std::string::npos &&
                                 result.err.ends_with(" kept so far, 24 bytes each)\n");
      EXPECT_TRUE(result.err == kNoMemoryMessage || while_reading) << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_FALSE(std::filesystem::exists(folder_ / "out.json"));
      EXPECT_FALSE(std::filesystem::exists(folder_ / "out.svg"));
    }
    std::filesystem::remove(folder_ / "out.json");
    std::filesystem::remove(folder_ / "out.svg");
  }
  EXPECT_GT(failures, 0) << "no limit was tight enough to make a run fail";
  EXPECT_GT(completions, 0) << "no limit was loose enough to let a run complete";
}

#ifdef RAYLUME_TRACE_PROGRAM
// A Cassegrain whose two mirrors reflect 0.9 each: every detected photon
// brings 0.81 of its light, so the collected fraction is 0.81 times the
// detected fraction, and the effective area that of the beam the tracer
// states times it.
TEST_F(PsfProgram, EffectiveAreaOfTwoMirrorsOfNinetyPercent) {
  write("cassegrain.toml",
        "name = \"Cassegrain, 90% mirrors\"\n"
        "[primary]\nouter_radius_m = 2.0\ninner_radius_m = 0.4\nvertex_z_m = 0.0\n"
        "curvature_radius_m = 16.0\nconic_constant = -1.0\nreflectivity = 0.9\n"
        "[secondary]\nvertex_z_m = 5.875\ninner_radius_m = 0.0\nouter_radius_m = 0.56\n"
        "curvature_radius_m = 6.375\nconic_constant = -4.0\nreflectivity = 0.9\n"
        "[focal_plane]\nz_m = -0.5\nradius_m = 0.15\n");
  const auto traced = run(RAYLUME_TRACE_PROGRAM, {"cassegrain.toml", "--photons", "20000", "--field-x-deg", "0.2",
                                                  "--output", "c.csv", "--json", "trace.json"});
  ASSERT_EQ(traced.exit_code, 0) << traced.err;
  // The beam fills the primary: its start disc, the primary's, seen at 0.2 degrees.
  const std::string beam_area = json_value(read_file(folder_ / "trace.json"), "area_m2");
  const double beam_area_m2 = std::stod(beam_area);
  EXPECT_NEAR(beam_area_m2, std::numbers::pi * 2.0 * 2.0 * std::cos(0.2 * std::numbers::pi / 180), 1e-12);
  const auto result = psf({"c.csv", "--json", "c.json", "--beam-area-m2", beam_area});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string json = read_file(folder_ / "c.json");
  const double detected = json_real(json, "detected_fraction");
  EXPECT_GT(detected, 0.5);
  EXPECT_LT(detected, 1.0);  // the secondary and the primary's hole shade part of the beam
  const double collected = json_real(json, "collected_fraction");
  EXPECT_NEAR(collected, 0.9 * 0.9 * detected, 1e-15);
  EXPECT_NEAR(json_real(json, "area_m2"), beam_area_m2 * 0.9 * 0.9 * detected, 1e-13);
  EXPECT_NE(result.out.find("  effective area: "), std::string::npos) << result.out;
}
#endif

// On axis through a paraboloid of focal length f, a ray at height r reflects
// from (r, r^2 / 4f) to the focus, at atan(r / (f - r^2 / 4f)) to the axis:
// the largest angle is the rim ray's, atan(D/2 / (f - D^2 / 16f)), and the
// mean over the evenly filled aperture is the integral of that over the
// disc. The LST: f = 28 m, D = 23 m.
TEST_F(PsfProgram, IncidenceOnAxisThroughAParaboloid) {
  constexpr double f = 28.0;
  constexpr double D = 23.0;
  constexpr int kPhotons = 10000;
  const auto angle_deg = [&](double r) { return std::atan(r / (f - r * r / (4 * f))) * 180 / std::numbers::pi; };
  const double rim_deg = std::atan(D / 2 / (f - D * D / (16 * f))) * 180 / std::numbers::pi;
  // The photons fill the aperture evenly: none lies further than R/N inside the rim.
  const double inside_rim_deg = angle_deg(D / 2 * (1.0 - 1.0 / kPhotons));
  // The mean over the disc: the integral of angle(r) 2r dr / R^2, by Simpson's rule.
  constexpr int kSteps = 2000;
  double integral = 0.0;
  for (int i = 0; i <= kSteps; ++i) {
    const double r = D / 2 * i / kSteps;
    const double weight = (i == 0 || i == kSteps) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
    integral += weight * angle_deg(r) * 2 * r;
  }
  const double mean_deg = integral * (D / 2 / kSteps) / 3 / (D / 2 * D / 2);

  ASSERT_EQ(run(RAYLUME_VADI_PROGRAM, {"--telescope", "LST", "--photons", std::to_string(kPhotons), "--output",
                                       "lst.csv"})
                .exit_code,
            0);
  const auto result = psf({"lst.csv", "--json", "lst.json", "--incidence", "incidence.csv"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string json = read_file(folder_ / "lst.json");
  const double max_deg = json_real(json, "max_deg");
  EXPECT_LE(max_deg, rim_deg + 1e-9);
  EXPECT_GE(max_deg, inside_rim_deg);
  EXPECT_NEAR(rim_deg, 23.2095, 5e-5);
  // The spiral samples the disc as a midpoint rule in r^2: far better than 1e-4 degree.
  EXPECT_NEAR(json_real(json, "mean_deg"), mean_deg, 1e-4);
  EXPECT_NE(result.out.find("  incidence to the z axis: mean 15.55"), std::string::npos) << result.out;
  // The CSV: every detected photon in a bin, the largest angle in the last.
  std::istringstream csv(read_file(folder_ / "incidence.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "angle_from_deg,angle_to_deg,photons,fraction,cumulative_fraction");
  std::uint64_t photons = 0;
  std::string last;
  while (std::getline(csv, line)) {
    std::istringstream fields(line);
    std::string from, to, count;
    std::getline(fields, from, ',');
    std::getline(fields, to, ',');
    std::getline(fields, count, ',');
    photons += std::stoull(count);
    last = line;
  }
  EXPECT_EQ(photons, static_cast<std::uint64_t>(kPhotons));
  EXPECT_TRUE(last.starts_with("23,23.5,")) << last;
  EXPECT_TRUE(last.ends_with(",1")) << last;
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
