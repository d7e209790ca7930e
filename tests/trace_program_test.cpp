// raylume_trace end to end: the round trip of the built-in designs, the same
// bytes for every thread count, obscurations with known counts, and every
// design-file fault with its file, line and column.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "trace/trace_options.h"
#include "tests/test_support.h"

namespace raylume {
namespace {

using testing::read_file;

class TraceProgram : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = testing::make_temp_dir(); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  testing::ProgramRun trace(const std::vector<std::string>& args) {
    return testing::run_program(RAYLUME_TRACE_PROGRAM, args, folder_);
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  std::string printed(const std::string& design) {
    const auto result = trace({"--print-design", design});
    EXPECT_EQ(result.exit_code, 0);
    return result.out;
  }
  std::filesystem::path folder_;
};

TEST_F(TraceProgram, APrintedDesignTracesToTheSameBytesAsRaylumeVadi) {
  for (const std::string design : {"LST", "MST", "SST", "SCT"}) {
    write(design + ".toml", printed(design));
    for (const std::string field : {"0", "0.7"}) {
      SCOPED_TRACE(design + " at " + field + " degrees");
      const auto traced = trace({design + ".toml", "--field-x-deg", field, "--field-y-deg", "-0.2", "--photons", "3000",
                                 "--wavelength-nm", "532.5", "--output", "t.csv"});
      ASSERT_EQ(traced.exit_code, 0) << traced.err;
      const auto vadi = testing::run_program(RAYLUME_VADI_PROGRAM,
                                             {"--telescope", design, "--field-x-deg", field, "--field-y-deg", "-0.2",
                                              "--photons", "3000", "--wavelength-nm", "532.5", "--output", "v.csv"},
                                             folder_);
      ASSERT_EQ(vadi.exit_code, 0);
      EXPECT_TRUE(read_file(folder_ / "t.csv") == read_file(folder_ / "v.csv"));
      // The summary is raylume_vadi's, with every status that occurred.
      EXPECT_EQ(traced.out.substr(0, traced.out.find('\n')), vadi.out.substr(0, vadi.out.find('\n')));
    }
  }
}

// The LST with a disc 2 m across at 40 m, as a secondary's shadow, and a
// camera body over the focus: photon i of the spiral starts at radius
// 11.5 sqrt((i + 0.5) / 10000), so the disc blocks i = 0 to 301.
const std::string kShadows =
    "\n[[obscuration]]\nkind = \"disc\"\ncenter_z_m = 40\nradius_m = 2\n"
    "\n[[obscuration]]\nkind = \"cylinder\"\ncenter_z_m = 29\nradius_m = 0.5\nlength_m = 1.5\n";

TEST_F(TraceProgram, ObscurationsCastTheirShadowsOnEveryThreadCount) {
  write("shadow.toml", printed("LST") + kShadows);
  std::string first;
  for (const std::string threads : {"1", "2", "3", "7"}) {
    SCOPED_TRACE(threads + " threads");
    const auto result = trace({"shadow.toml", "--photons", "30000", "--threads", threads, "--output", "s.csv"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::string file = read_file(folder_ / "s.csv");
    if (first.empty()) first = file;
    EXPECT_TRUE(file == first) << "the file differs from the one-thread file";
  }
  const auto result = trace({"shadow.toml", "--photons", "10000", "--output", "s.csv"});
  EXPECT_EQ(result.out,
            "LSTN-design reference optical trace: 10000 400-nm photons\n"
            "  detected: 9698 (96.98%)\n"
            "  blocked_obscurer: 302\n"
            "  paths: s.csv\n");
  // A blocked photon ends on the disc, after one leg of 20 m.
  const std::string file = read_file(folder_ / "s.csv");
  const std::string row0 = file.substr(kPathHeader.size(), file.find('\n', kPathHeader.size()) - kPathHeader.size());
  EXPECT_EQ(row0.substr(0, row0.find(",", row0.find("blocked_obscurer") + 17 + 2)), "0,400,0,1,0,blocked_obscurer,2,20");
}

TEST_F(TraceProgram, DesignFaultsNameFileLineAndColumn) {
  const std::string lst = printed("LST");
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string text = lst;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  struct Case {
    const char* name;
    std::string text;
    std::string err;
  };
  const Case cases[] = {
      {"a typo", with("vertex_z_m = 0.0", "vertex_zm = 0.0"), "d.toml:9:1: unknown key 'vertex_zm' in [primary]\n"},
      {"a missing value", with("radius_m = 1.5\n", ""), "d.toml:15:1: missing key 'focal_plane.radius_m'\n"},
      {"a text for a number", with("z_m = 28.0", "z_m = \"28\""), "d.toml:16:7: 'focal_plane.z_m' must be a number\n"},
      {"an infinite value", with("outer_radius_m = 11.5", "outer_radius_m = inf"),
       "d.toml:7:18: 'primary.outer_radius_m' must be finite\n"},
      {"broken TOML", with("[focal_plane]", "[focal_plane"),
       "d.toml:15:13: Error while parsing table header: expected ']', saw '\\n'\n"},
      {"no annulus", with("inner_radius_m = 0.0", "inner_radius_m = 11.5"),
       "d.toml:7:18: primary.outer_radius_m must exceed inner_radius_m and 1e-9\n"},
      {"a sphere and a sag", with("vertex_z_m = 0.0", "vertex_z_m = 0.0\nsphere_radius_m = 56.0"),
       "d.toml:6:1: [primary] needs either sphere_radius_m or a [primary.sag] table, not both\n"},
      {"a start disc below the focus", with("start_height_m = 60.0", "start_height_m = 20.0"),
       "d.toml:4:18: the beam's start disc must lie above every surface: it is at 20 m, and the design reaches 28 m\n"},
      {"an unknown obscuration", lst + "[[obscuration]]\nkind = \"spider\"\n",
       "d.toml:19:8: an obscuration needs kind = \"disc\" or kind = \"cylinder\"\n"},
      {"a cylinder of no length", lst + "[[obscuration]]\nkind = \"cylinder\"\ncenter_z_m = 5\nradius_m = 1\nlength_m = 0\n",
       "d.toml:22:12: obscuration.length_m must exceed 1e-9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("d.toml", c.text);
    const auto result = trace({"d.toml", "--output", "never.csv"});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "never.csv"));
  }
}

TEST_F(TraceProgram, CommandLineFaults) {
  std::filesystem::create_directory(folder_ / "dir");
  for (const auto& [args, code, err] : std::vector<std::tuple<std::vector<std::string>, int, std::string>>{
           {{"missing.toml"}, 1, "Cannot read missing.toml\n"},
           {{"dir"}, 1, "Cannot read dir\n"},
           {{"--print-design", "XYZ"}, 2, std::string(kPrintDesignMessage)},
       }) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto result = trace(args);
    EXPECT_EQ(result.exit_code, code);
    EXPECT_EQ(result.err, err);
  }
  for (const auto& args : std::vector<std::vector<std::string>>{{},
                                                                 {"a.toml", "b.toml"},
                                                                 {"a.toml", "--print-design", "LST"},
                                                                 {"a.toml", "--threads", "0"},
                                                                 {"a.toml", "--threads", "1025"},
                                                                 {"a.toml", "--photons", "0"},
                                                                 {"--help"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto result = trace(args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, kTraceUsage);
  }
}

}  // namespace
}  // namespace raylume
