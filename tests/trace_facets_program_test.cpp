// raylume_trace through segmented primaries, end to end: one facet as large
// as the dish traces as the monolithic sphere, byte for byte; a dish with
// every error on gives the same bytes on every thread count and another
// with another seed; the summary's area is the facets'; the dish picture;
// every fault of the facet keys and tables at its file, line and column.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace raylume {
namespace {

using testing::read_file;

// Used only for the area of the primary's annulus, pi (outer^2 - inner^2).
constexpr double kPi = 3.141592653589793;
// The design files in the source tree. Tests that change one copy its text into their folder
// first; the others pass its full path.
const std::string kDesigns = std::string(RAYLUME_SOURCE_DIR) + "/docs/designs/";

using testing::with;

// Each test runs in a fresh temporary folder that TraceFolderTest makes and removes.
class TraceFacets : public testing::TraceFolderTest {};

// The monolithic sphere of radius 32 m and the one round facet 12 m across,
// of focal length 16 m, aimed at the focus from the vertex: the same sphere.
const std::string kSphere =
    "name = \"sphere\"\n[primary]\nouter_radius_m = 6.0\ninner_radius_m = 0.0\nvertex_z_m = 0.0\n"
    "sphere_radius_m = 32.0\n[focal_plane]\nz_m = 16.0\nradius_m = 1.0\n";
// The round facet's 12 m spans the 6 m outer radius, and its dish radius is the sphere's 32 m. A
// focal length of 16 m is half of that, the paraxial focus of a sphere seen from its vertex.
// with() fails the test if the replaced line is missing.
const std::string kOneFacet = with(kSphere, "sphere_radius_m = 32.0\n",
                                   "[primary.facets]\ndish = \"sphere\"\ndish_radius_m = 32.0\nfocal_length_m = 16.0\n"
                                   "shape = \"round\"\nsize_m = 12.0\n");

TEST_F(TraceFacets, OneFacetAsLargeAsTheDishTracesAsTheMonolithicSphere) {
  write("sphere.toml", kSphere);
  write("facet.toml", kOneFacet);
  // The 1.5 degree field checks the equality for a tilted beam, not only for one along the axis.
  for (const std::string field : {"0", "1.5"}) {
    SCOPED_TRACE(field + " degrees");
    const auto sphere = trace({"sphere.toml", "--field-x-deg", field, "--photons", "20000", "--output", "s.csv"});
    const auto facet = trace({"facet.toml", "--field-x-deg", field, "--photons", "20000", "--output", "f.csv"});
    ASSERT_EQ(sphere.exit_code, 0) << sphere.err;
    ASSERT_EQ(facet.exit_code, 0) << facet.err;
    // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps a failure from printing both
    // 20000-photon files.
    EXPECT_TRUE(read_file(folder_ / "s.csv") == read_file(folder_ / "f.csv"));
    // 113.097 m2 is pi x 6^2, the whole disc. With an inner radius of 0 the annulus is that disc,
    // so the fill factor is 1.
    EXPECT_NE(facet.out.find("  facets: 1, mirror area 113.097 m2, fill factor 1\n"), std::string::npos) << facet.out;
  }
}

// Every error on: tilts, focal lengths, positions, a two-component roughness.
TEST_F(TraceFacets, TheSameBytesOnEveryThreadCountAndAnotherSeedOthers) {
  // The shipped design must hold the line seed = 1, or the with() below fails the test.
  const std::string design = read_file(kDesigns + "sphere_dish_12m.toml");
  write("d.toml", design);
  write("other.toml", with(design, "seed = 1\n", "seed = 2\n"));
  std::string first;
  // 7 does not divide 30000, so the photons cannot be shared equally among seven threads.
  for (const std::string threads : {"1", "2", "7"}) {
    SCOPED_TRACE(threads + " threads");
    const auto result = trace({"d.toml", "--photons", "30000", "--threads", threads, "--output", "p.csv"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::string file = read_file(folder_ / "p.csv");
    // The one-thread file is the reference that every later thread count is compared with.
    if (first.empty()) first = file;
    EXPECT_TRUE(file == first) << "the file differs from the one-thread file";
  }
  ASSERT_EQ(trace({"other.toml", "--photons", "30000", "--output", "o.csv"}).exit_code, 0);
  const std::string other = read_file(folder_ / "o.csv");
  // An empty file would differ from first trivially, so the other seed's file must have content.
  EXPECT_EQ(other.size() > 0, true);
  EXPECT_FALSE(other == first);
  // Another seed draws other errors, not another beam: the same photons
  // start in the same places and only their paths differ.
  EXPECT_EQ(other.substr(0, other.find('\n', other.find('\n') + 1)).substr(0, 40),
            first.substr(0, first.find('\n', first.find('\n') + 1)).substr(0, 40));
}

// The summary gives the facet count, their area, N (sqrt(3) / 2) s^2 for
// hexagons, and its share of the annulus; the JSON the same, and the dish's
// focal length as the paraxial one.
TEST_F(TraceFacets, TheSummaryGivesTheFacetsAndTheirArea) {
  // Per design: the hexagon size s, the annulus's inner and outer radius, and the dish's focal
  // length, all in metres.
  struct Case {
    const char* design;
    double size_m, inner_m, outer_m, focal_m;
  };
  // For the 23 m dish, 198 facets give 198 x (sqrt(3) / 2) x 1.5^2 = 385.8 m2 over an annulus of
  // pi (11.8^2 - 0.75^2) = 435.7 m2. That is a fill factor of 0.886, the figures the dish picture
  // test expects.
  const Case cases[] = {{"sphere_dish_12m.toml", 1.2, 0.6, 6.25, 16},
                        {"paraboloid_dish_23m.toml", 1.5, 0.75, 11.8, 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.design);
    const auto result = trace({kDesigns + c.design, "--photons", "2000", "--output", "p.csv", "--json", "j.json"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    double facets = 0, area_words = 0, fill_words = 0;
    const std::size_t line = result.out.find("  facets: ");
    ASSERT_NE(line, std::string::npos) << result.out;
    // All three numbers must be read, so a reworded summary line fails here rather than leaving
    // zeros.
    ASSERT_EQ(std::sscanf(result.out.c_str() + line, "  facets: %lf, mirror area %lf m2, fill factor %lf", &facets,
                          &area_words, &fill_words),
              3)
        << result.out;
    // The JSON's "facets": {"count": N, "mirror_area_m2": A, "fill_factor": F}.
    const std::string json = read_file(folder_ / "j.json");
    const auto member = [&](const std::string& key) {
      // The search starts at the facets object, so a key of the same name earlier in the file is
      // not taken.
      const std::size_t at = json.find("\"" + key + "\": ", json.find("\"facets\": {"));
      EXPECT_NE(at, std::string::npos) << key << " in " << json;
      // The value starts key.size() + 4 bytes on, past the two quotes, the colon and the space;
      // that is 9 bytes for "count". A missing key gives 0 along with a recorded failure.
      return at == std::string::npos ? 0.0 : std::stod(json.substr(at + key.size() + 4));
    };
    EXPECT_EQ(member("count"), facets);
    const double area = facets * std::sqrt(3.0) / 2 * c.size_m * c.size_m;
    const double annulus = kPi * (c.outer_m * c.outer_m - c.inner_m * c.inner_m);
    // The words to six digits, the JSON to the last (up to the sum's rounding).
    EXPECT_NEAR(area_words, area, 5e-6 * area);
    // The fill factor is near 1, so an absolute 5e-6 fits six quoted digits.
    EXPECT_NEAR(fill_words, area / annulus, 5e-6);
    // The JSON keeps full precision, so only the rounding from summing the facets' areas is
    // allowed.
    EXPECT_NEAR(member("mirror_area_m2"), area, 1e-12 * area);
    EXPECT_NEAR(member("fill_factor"), area / annulus, 1e-12);
    // A floor on the count, so a layout that lost most of its facets fails even when its count and
    // area agree with each other.
    EXPECT_GT(facets, 70);
    const std::size_t paraxial = json.find("\"paraxial_focal_length_m\": ");
    ASSERT_NE(paraxial, std::string::npos);
    // 27 is the length of "paraxial_focal_length_m": with its quotes, colon and space. For a
    // faceted dish it must equal the dish's focal length.
    EXPECT_NEAR(std::stod(json.substr(paraxial + 27)), c.focal_m, 1e-6 * c.focal_m);
  }
}

TEST_F(TraceFacets, TheDishIsDrawnOnRequest) {
  const auto result =
      trace({kDesigns + "paraboloid_dish_23m.toml", "--photons", "100", "--output", "p.csv", "--dish-svg", "dish.svg"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string svg = read_file(folder_ / "dish.svg");
  // rfind from position 0 can only match at the start, so this tests the prefix.
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  // The last 7 bytes are "</svg>" and its line feed.
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  // A polygon for every facet, and the annulus's two rims.
  std::size_t polygons = 0;
  // Each find resumes one byte past the last match, so every "<polygon" is counted once.
  for (std::size_t at = svg.find("<polygon"); at != std::string::npos; at = svg.find("<polygon", at + 1)) ++polygons;
  EXPECT_EQ(polygons, 198u + 2u);
  EXPECT_NE(svg.find("198 facets, mirror area 385.8 m\u00b2, fill factor 0.886"), std::string::npos);
}

// A run whose outputs would destroy what it reads, or that draws a dish it
// has not, is refused before anything is written.
TEST_F(TraceFacets, OutputsThatWouldOverwriteAnInputAreRefused) {
  // Both files keep their names beside each other, so the design finds its table there, and an
  // overwrite could only touch the copies.
  std::filesystem::copy(kDesigns + "seven_facets.toml", folder_ / "seven.toml");
  std::filesystem::copy(kDesigns + "seven_facets.csv", folder_ / "seven_facets.csv");
  write("sphere.toml", kSphere);
  std::filesystem::create_directory(folder_ / "dir");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  };
  // Exit code 2 refuses the arguments before anything is written; exit code 1 is an output that
  // cannot be written, here a folder.
  const Case cases[] = {
      {{"seven.toml", "--output", "seven_facets.csv"},
       2,
       "--output names the table seven_facets.csv: it would be overwritten\n"},
      {{"seven.toml", "--dish-svg", "./seven.toml"},
       2,
       "--dish-svg names the design file seven.toml: it would be overwritten\n"},
      {{"seven.toml", "--dish-svg", "p.csv", "--output", "p.csv"},
       2,
       "--output and --dish-svg name the same file p.csv\n"},
      {{"sphere.toml", "--dish-svg", "d.svg"}, 2, "--dish-svg: sphere.toml has no facets to draw\n"},
      {{"seven.toml", "--dish-svg", "dir"}, 1, "Cannot write dir\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto result = trace(c.args);
    EXPECT_EQ(result.exit_code, c.code);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    // Some cases have no --output, and no trace_paths.csv may appear after any case.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "trace_paths.csv"));
  }
  // After all cases, the copied table still holds the bytes of the shipped one.
  EXPECT_EQ(read_file(folder_ / "seven_facets.csv"), read_file(kDesigns + "seven_facets.csv"));
}

// A hexagonal layout of 1.2 m facets on the 12 m dish, to be broken.
const std::string kRule =
    "name = \"dish\"\n"              // 1
    "[primary]\n"                    // 2
    "outer_radius_m = 6.25\n"        // 3
    "inner_radius_m = 0.6\n"         // 4
    "vertex_z_m = 0.0\n"             // 5
    "[primary.facets]\n"             // 6
    "dish = \"sphere\"\n"            // 7
    "dish_radius_m = 16.0\n"         // 8
    "focal_length_m = 16.0\n"        // 9
    "shape = \"hexagon\"\n"          // 10
    "size_m = 1.2\n"                 // 11
    "gap_m = 0.02\n"                 // 12
    "[primary.facet_errors]\n"       // 13
    "seed = 7\n"                     // 14
    "tilt_sigma_deg = 0.01\n"        // 15
    "roughness_sigma_deg = 0.005\n"  // 16
    "[focal_plane]\n"                // 17
    "z_m = 16.0\n"                   // 18
    "radius_m = 1.0\n";              // 19

// kRule's line comments give the expected positions. A missing key points at its table's header,
// column 1. A bad value points at the value's first byte: 8:17 in dish_radius_m = 16.0 is the 1.
TEST_F(TraceFacets, FacetKeyFaultsNameFileLineAndColumn) {
  const std::string table = with(kRule, "shape = \"hexagon\"\nsize_m = 1.2\ngap_m = 0.02\n", "table = \"t.csv\"\n");
  struct Case {
    const char* name;
    std::string text;
    std::string err;
  };
  const Case cases[] = {
      {"a sphere and facets", with(kRule, "vertex_z_m = 0.0\n", "vertex_z_m = 0.0\nsphere_radius_m = 32.0\n"),
       "d.toml:2:1: [primary] needs one surface: sphere_radius_m, or curvature_radius_m and/or a [primary.sag] "
       "table, or a [primary.facets] table\n"},
      {"a typo", with(kRule, "gap_m", "gap"), "d.toml:12:1: unknown key 'gap' in [primary.facets]\n"},
      {"no dish", with(kRule, "dish = \"sphere\"\n", ""), "d.toml:6:1: missing key 'primary.facets.dish'\n"},
      {"an unknown dish", with(kRule, "\"sphere\"", "\"cone\""),
       "d.toml:7:8: 'dish' must be \"sphere\" or \"paraboloid\"\n"},
      {"a paraboloid with a sphere's radius", with(kRule, "\"sphere\"", "\"paraboloid\""),
       "d.toml:8:17: primary.facets.dish_radius_m is for dish = \"sphere\" only\n"},
      {"a dish sphere smaller than the primary", with(kRule, "dish_radius_m = 16.0", "dish_radius_m = 6.0"),
       "d.toml:8:17: primary.facets.dish_radius_m must be at least outer_radius_m: a smaller sphere has no cap that "
       "wide\n"},
      {"a negative size", with(kRule, "size_m = 1.2", "size_m = -1.2"),
       "d.toml:11:10: primary.facets.size_m must exceed 1e-9\n"},
      {"a negative gap", with(kRule, "gap_m = 0.02", "gap_m = -0.02"),
       "d.toml:12:9: primary.facets.gap_m must not be negative\n"},
      {"millions of facets", with(kRule, "size_m = 1.2", "size_m = 0.001"),
       "d.toml:11:10: primary.facets.size_m lays out more than 100000 facets, the most a dish may have\n"},
      {"no facet fits", with(kRule, "size_m = 1.2", "size_m = 13.0"),
       "d.toml:11:10: primary.facets.size_m: no facet this large fits between the primary's inner and outer "
       "radius\n"},
      {"an unknown shape", with(kRule, "\"hexagon\"", "\"square\""),
       "d.toml:10:9: 'shape' must be \"hexagon\" or \"round\"\n"},
      {"a sigma below zero", with(kRule, "tilt_sigma_deg = 0.01", "tilt_sigma_deg = -0.01"),
       "d.toml:15:18: primary.facet_errors.tilt_sigma_deg must not be negative\n"},
      {"a sigma not finite", with(kRule, "tilt_sigma_deg = 0.01", "tilt_sigma_deg = nan"),
       "d.toml:15:18: 'primary.facet_errors.tilt_sigma_deg' must be finite\n"},
      {"a seed that is not whole", with(kRule, "seed = 7", "seed = 7.5"),
       "d.toml:14:8: 'primary.facet_errors.seed' must be a whole number from 0 to 9223372036854775807\n"},
      {"a negative seed", with(kRule, "seed = 7", "seed = -7"),
       "d.toml:14:8: 'primary.facet_errors.seed' must be a whole number from 0 to 9223372036854775807\n"},
      {"no seed", with(kRule, "seed = 7\n", ""), "d.toml:13:1: missing key 'primary.facet_errors.seed'\n"},
      {"a wide fraction above 1", with(kRule, "seed = 7\n", "seed = 7\nroughness_wide_fraction = 1.5\n"),
       "d.toml:15:27: primary.facet_errors.roughness_wide_fraction must be at most 1\n"},
      {"a wide fraction without its sigma", with(kRule, "seed = 7\n", "seed = 7\nroughness_wide_fraction = 0.1\n"),
       "d.toml:15:27: primary.facet_errors.roughness_wide_fraction needs roughness_wide_sigma_deg\n"},
      {"focal lengths errors as large as the focal length",
       with(kRule, "seed = 7\n", "seed = 7\nfocal_length_sigma_fraction = 1.0\n"),
       "d.toml:13:1: facet 17 of the layout: its focal length with its error, -0.873024 m, is not positive\n"},
      {"errors without facets",
       with(with(kRule, "[primary.facets]\n", "sphere_radius_m = 32.0\n[primary.facets]\n"),
            "[primary.facets]\n"
            "dish = \"sphere\"\ndish_radius_m = 16.0\nfocal_length_m = 16.0\nshape = \"hexagon\"\nsize_m = 1.2\n"
            "gap_m = 0.02\n",
            ""),
       "d.toml:7:1: [primary.facet_errors] needs a [primary.facets] table\n"},
      {"a rule's key with a table", with(table, "table = \"t.csv\"\n", "table = \"t.csv\"\nsize_m = 1.2\n"),
       "d.toml:11:10: 'primary.facets.size_m' lays facets out by rule; a table lays them out itself\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites d.toml, so no fault carries over to the next.
    write("d.toml", c.text);
    expect_refused("d.toml", c.err);
  }
}

// A facet table is read from the design file's folder; its faults name the
// table, the line and (for a field) the column; overlapping facets are
// named both; a table that cannot be read is exit code 1.
TEST_F(TraceFacets, FacetTableFaultsNameTheTableLineAndColumn) {
  // The design sits in sub, so the table it names is read as sub/t.csv, and every message names
  // that path.
  const std::string design = with(kRule, "shape = \"hexagon\"\nsize_m = 1.2\ngap_m = 0.02\n", "table = \"t.csv\"\n");
  std::filesystem::create_directory(folder_ / "sub");
  write("sub/d.toml", design);
  const std::string header = "x_m,y_m,shape,size_m,focal_length_m\n";
  // Round facets of size 1 reach 0.5 m from their centres. So 5.9 + 0.5 = 6.4 m passes the 6.25 m
  // rim, and 0.9 - 0.5 = 0.4 m falls inside 0.6 m. A focal length of 0.3 m gives a facet sphere of
  // radius 2 x 0.3 = 0.6 m.
  struct Case {
    const char* name;
    std::string table;
    std::string err;
  };
  const Case cases[] = {
      {"a missing column", "x_m,y_m,shape,size_m\n1.5,0,round,1\n", "sub/t.csv:1: missing column 'focal_length_m'\n"},
      {"a non-number", header + "1.5,0,round,1,16\n2,zero,round,1,16\n",
       "sub/t.csv:3:3: 'y_m' must be a number, not 'zero'\n"},
      {"a negative size", header + "1,0,round,-1,16\n", "sub/t.csv:2:11: 'size_m' must exceed 1e-9\n"},
      {"a facet beyond the dish", header + "1.5,0,round,1,16\n5.9,0,round,1,16\n",
       "sub/t.csv:3: facet 2 reaches 6.4 m from the axis, beyond the primary's outer radius of 6.25 m\n"},
      {"a facet over the hole", header + "1.5,0,round,1,16\n0.9,0,round,1,16\n",
       "sub/t.csv:3: facet 2 reaches within 0.4 m of the axis, inside the primary's inner radius of 0.6 m\n"},
      {"overlapping facets", header + "1.5,0,round,1,16\n-2,0,round,1,16\n# a third\n1.9,0.3,hexagon,1,16\n",
       "sub/t.csv:5: facet 3 overlaps facet 1 (line 2)\n"},
      {"a sphere too small for its facet", header + "1.5,0,round,1,16\n-2,0,hexagon,1.2,0.3\n",
       "sub/t.csv:3: facet 2: its sphere, of radius 0.6 m, does not reach over its whole outline\n"},
      {"a line of megabytes", header + std::string(3 << 20, ' ') + "\n",
       "sub/t.csv:2: a line of a facet table is at "
       "most 512 bytes\n"},
  };
  // The megabytes case writes 3 << 20 = 3145728 spaces on one line, far beyond the 512-byte limit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("sub/t.csv", c.table);
    expect_refused("sub/d.toml", c.err);
  }
  // With the table gone, a design whose table cannot be read exits with 1, not the 2 of a refused
  // design.
  std::filesystem::remove(folder_ / "sub/t.csv");
  const auto missing = trace({"sub/d.toml", "--output", "never.csv"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "Cannot read sub/t.csv\n");
}

// A table that is a FIFO nobody writes makes opening it wait; a stop signal
// ends the wait and the run.
TEST_F(TraceFacets, AStopSignalEndsAWaitOnAFifoTable) {
  // The table key names a FIFO in the test folder. Opening a FIFO for reading blocks until some
  // process opens it for writing, and none does.
  write("d.toml", with(kRule, "shape = \"hexagon\"\nsize_m = 1.2\ngap_m = 0.02\n", "table = \"fifo\"\n"));
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0666), 0);
  // Each signal gets a run of its own against the same FIFO, which still has no writer.
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t pid = testing::start_program(RAYLUME_TRACE_PROGRAM, {"d.toml", "--output", "never.csv"}, folder_);
    // Without this wait the signal could arrive before the open and would show nothing about
    // ending it.
    EXPECT_TRUE(testing::wait_in_system_call(pid, SYS_openat)) << "the open of the table never waited";
    kill(pid, signal);
    const auto result = testing::finish_program(pid, folder_);
    // 130 for SIGINT and 143 for SIGTERM. finish_program reports this both for a program ended by
    // the signal and for one that exits with that code itself.
    EXPECT_EQ(result.exit_code, 128 + signal);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "never.csv"));
  }
}

}  // namespace
}  // namespace raylume
