// raylume_trace end to end: the round trip of the built-in designs, the same
// bytes for every thread count, obscurations with known counts, and every
// design-file fault with its file, line and column.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <fstream>
#include <tuple>
#include <string>
#include <vector>

#include "trace/trace_options.h"
#include "tests/test_support.h"

namespace raylume {
namespace {

using testing::read_file;

class TraceProgram : public testing::TraceFolderTest {
 protected:
  // Runs raylume_trace with --print-design alone and returns what it printed. The tests start from
  // that text, so they edit a design the program itself wrote rather than a copy kept in the test.
  std::string printed(const std::string& design) {
    const auto result = trace({"--print-design", design});
    EXPECT_EQ(result.exit_code, 0);
    return result.out;
  }
};

// Runs each of the four built-in designs at two field angles through raylume_trace and through
// raylume_vadi with the same options. The two path files must match byte for byte, and so must the
// first summary line and the detected line.
TEST_F(TraceProgram, APrintedDesignTracesToTheSameBytesAsRaylumeVadi) {
  for (const std::string design : {"LST", "MST", "SST", "SCT"}) {
    // The printed design is written to disk and traced back from it, so whatever --print-design
    // leaves out or rounds shows up as a byte difference below.
    write(design + ".toml", printed(design));
    for (const std::string field : {"0", "0.7"}) {
      SCOPED_TRACE(design + " at " + field + " degrees");
      const auto traced = trace({design + ".toml", "--field-x-deg", field, "--field-y-deg", "-0.2", "--photons", "3000",
                                 "--wavelength-nm", "532.5", "--output", "t.csv"});
      ASSERT_EQ(traced.exit_code, 0) << traced.err;
      // run_program is given folder_ as the place to run, so the relative v.csv lands beside
      // t.csv.
      const auto vadi = testing::run_program(RAYLUME_VADI_PROGRAM,
                                             {"--telescope", design, "--field-x-deg", field, "--field-y-deg", "-0.2",
                                              "--photons", "3000", "--wavelength-nm", "532.5", "--output", "v.csv"},
                                             folder_);
      ASSERT_EQ(vadi.exit_code, 0);
      // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure does not print both whole path
      // files.
      EXPECT_TRUE(read_file(folder_ / "t.csv") == read_file(folder_ / "v.csv"));
      // The summary names the design and counts as raylume_vadi's does.
      const std::string name = vadi.out.substr(0, vadi.out.find(" reference optical trace"));
      EXPECT_EQ(traced.out.substr(0, traced.out.find('\n')), name + ": 3000 532.5-nm photons traced");
      // Cuts out the line that starts at "  detected:", without its newline, so the two programs'
      // counts and percentages are compared as text.
      const auto detected_line = [](const std::string& out) {
        const std::size_t at = out.find("  detected:");
        return out.substr(at, out.find('\n', at) - at);
      };
      EXPECT_EQ(detected_line(traced.out), detected_line(vadi.out));
    }
  }
}

// The LST with a disc 2 m across at 40 m, as a secondary's shadow, and a
// camera body over the focus: photon i of the spiral starts at radius
// 11.5 sqrt((i + 0.5) / 10000), so the disc blocks i = 0 to 301.
const std::string kShadows =
    "\n[[obscuration]]\nkind = \"disc\"\ncenter_z_m = 40\nradius_m = 2\n"
    "\n[[obscuration]]\nkind = \"cylinder\"\ncenter_z_m = 29\nradius_m = 0.5\nlength_m = 1.5\n";

// Traces the LST with a disc and a cylinder added, at 1, 2, 3 and 7 threads. Every path file must
// equal the one-thread file, and a 10000-photon run must give the exact counts.
TEST_F(TraceProgram, ObscurationsCastTheirShadowsOnEveryThreadCount) {
  write("shadow.toml", printed("LST") + kShadows);
  std::string first;
  for (const std::string threads : {"1", "2", "3", "7"}) {
    SCOPED_TRACE(threads + " threads");
    const auto result = trace({"shadow.toml", "--photons", "30000", "--threads", threads, "--output", "s.csv"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::string file = read_file(folder_ / "s.csv");
    // The first pass (one thread) fixes the reference file. It is never empty, since a path file
    // holds at least its header, so later passes are compared and not adopted.
    if (first.empty()) first = file;
    EXPECT_TRUE(file == first) << "the file differs from the one-thread file";
  }
  // With 10000 photons the disc should stop i = 0 to 301, so blocked_obscurer is 302 and detected
  // is 10000 − 302 = 9698, that is 96.98%.
  const auto result = trace({"shadow.toml", "--photons", "10000", "--output", "s.csv"});
  EXPECT_EQ(result.out,
            "LSTN-design: 10000 400-nm photons traced\n"
            "  beam: 415.476 m2 across (on the axis)\n"
            "  detected: 9698 (96.98%)\n"
            "  blocked_obscurer: 302\n"
            "  paths: s.csv\n");
  // A blocked photon ends on the disc, after one leg of 20 m.
  const std::string file = read_file(folder_ / "s.csv");
  // Takes the first row after the header; kPathHeader's length is where the data begins.
  const std::string row0 = file.substr(kPathHeader.size(), file.find('\n', kPathHeader.size()) - kPathHeader.size());
  // From "blocked_obscurer", 17 skips the 16-letter word and its comma, and 2 skips the point
  // count "2,". The next comma therefore closes the field after it, so the prefix ends with that
  // field. Photon 0 starts at 60 m and stops on the disc at 40 m: 60 − 40 = 20, which is the
  // expected 20. The 0 before the status word is its throughput.
  EXPECT_EQ(row0.substr(0, row0.find(",", row0.find("blocked_obscurer") + 17 + 2)), "0,400,0,1,0,blocked_obscurer,2,20");
}

// Each case edits the printed LST or appends to it, then expects one error naming d.toml with line
// and column, or an unreadable-file error.
TEST_F(TraceProgram, DesignFaultsNameFileLineAndColumn) {
  const std::string lst = printed("LST");
  // testing::with swaps one piece of text for another. Binding it to lst lets most cases name just
  // the snippet to change. The ellipsoid case calls within directly to make two edits.
  const auto within = testing::with;
  const auto with = [&](const std::string& from, const std::string& to) { return within(lst, from, to); };
  struct Case {
    const char* name;
    std::string text;
    std::string err;
  };
  const Case cases[] = {
      {"a typo", with("vertex_z_m = 0.0", "vertex_zm = 0.0"), "d.toml:11:1: unknown key 'vertex_zm' in [primary]\n"},
      {"a missing value", with("radius_m = 1.5\n", ""), "d.toml:17:1: missing key 'focal_plane.radius_m'\n"},
      {"a text for a number", with("z_m = 28.0", "z_m = \"28\""), "d.toml:18:7: 'focal_plane.z_m' must be a number\n"},
      {"an infinite value", with("outer_radius_m = 11.5", "outer_radius_m = inf"),
       "d.toml:9:18: 'primary.outer_radius_m' must be finite\n"},
      {"broken TOML", with("[focal_plane]", "[focal_plane"),
       "d.toml:17:13: Error while parsing table header: expected ']', saw '\\n'\n"},
      {"no annulus", with("inner_radius_m = 0.0", "inner_radius_m = 11.5"),
       "d.toml:9:18: primary.outer_radius_m must exceed inner_radius_m and 1e-9\n"},
      {"a sphere and a sag", with("vertex_z_m = 0.0", "vertex_z_m = 0.0\nsphere_radius_m = 56.0"),
       "d.toml:8:1: [primary] needs one surface: sphere_radius_m, or curvature_radius_m and/or a [primary.sag] "
       "table, or a [primary.facets] table\n"},
      {"a start disc below the focus", with("start_height_m = 60.0", "start_height_m = 20.0"),
       "d.toml:4:18: the beam's start disc must lie above every surface: it is at 20 m, and the design reaches 28 m\n"},
      {"an unknown obscuration", lst + "[[obscuration]]\nkind = \"spider\"\n",
       "d.toml:21:8: 'kind' must be \"disc\", \"cylinder\" or \"rod\"\n"},
      {"a cylinder of no length", lst + "[[obscuration]]\nkind = \"cylinder\"\ncenter_z_m = 5\nradius_m = 1\nlength_m = 0\n",
       "d.toml:24:12: obscuration.length_m must exceed 1e-9\n"},
      {"a beam of no kind", with("beam = \"axis\"", "beam = \"wide\""),
       "d.toml:5:8: 'beam' must be \"filled\" or \"axis\"\n"},
      {"a flag that is a word", with("opaque_mirrors = false", "opaque_mirrors = \"no\""),
       "d.toml:6:18: 'opaque_mirrors' must be true or false\n"},
      {"a conic of radius 0", with("vertex_z_m = 0.0", "vertex_z_m = 0.0\ncurvature_radius_m = 0.0"),
       "d.toml:12:22: primary.curvature_radius_m must not be 0 (within 1e-9)\n"},
      {"a conic constant alone", with("vertex_z_m = 0.0", "vertex_z_m = 0.0\nconic_constant = -1.0"),
       "d.toml:12:18: primary.conic_constant needs curvature_radius_m\n"},
      {"an ellipsoid narrower than the mirror",
       within(with("vertex_z_m = 0.0", "vertex_z_m = 0.0\ncurvature_radius_m = 10.0\nconic_constant = 1.0"),
              "c1 = 0.008928571428571428", "c1 = 0.0"),
       "d.toml:15:1: primary has no finite surface at r = 7.07239 m\n"},
      {"a focal surface smaller than its detector", with("radius_m = 1.5", "radius_m = 1.5\ncurvature_radius_m = -1.0"),
       "d.toml:20:22: focal_plane.curvature_radius_m must be at least radius_m: a smaller sphere cannot hold the "
       "detector\n"},
      {"a reflectivity above 1", with("vertex_z_m = 0.0", "vertex_z_m = 0.0\nreflectivity = 1.2"),
       "d.toml:12:16: primary.reflectivity must lie between 0 and 1\n"},
      {"a reflectivity table out of order",
       with("vertex_z_m = 0.0", "vertex_z_m = 0.0\nreflectivity = [[400.0, 0.9], [300.0, 0.8]]"),
       "d.toml:12:16: primary.reflectivity, row 2: the wavelengths must increase from row to row\n"},
      {"a negative reflectivity", with("vertex_z_m = 0.0", "vertex_z_m = 0.0\nreflectivity = [[300, -0.1], [400, 1]]"),
       "d.toml:12:16: primary.reflectivity, row 1: a reflectivity must lie between 0 and 1\n"},
      {"a reflectivity of one row", with("vertex_z_m = 0.0", "vertex_z_m = 0.0\nreflectivity = [[300, 0.9]]"),
       "d.toml:12:16: primary.reflectivity, row 1: a reflectivity table needs two rows or more (a single number "
       "reflects the same at every wavelength)\n"},
      {"a degradation above 1", with("vertex_z_m = 0.0", "vertex_z_m = 0.0\ndegradation = 1.5"),
       "d.toml:12:15: primary.degradation must lie between 0 and 1\n"},
      {"a missing reflectivity file", with("vertex_z_m = 0.0", "vertex_z_m = 0.0\nreflectivity_file = \"none.csv\""),
       "Cannot read none.csv\n"},
      {"a rod of no length",
       lst + "[[obscuration]]\nkind = \"rod\"\nfrom_m = [1, 2, 30]\nto_m = [1, 2, 30]\nradius_m = 0.1\n",
       "d.toml:23:8: a rod's from_m and to_m must lie more than 1e-9 m apart\n"},
      {"a rod of no radius",
       lst + "[[obscuration]]\nkind = \"rod\"\nfrom_m = [1, 2, 30]\nto_m = [1, 2, 35]\nradius_m = 0\n",
       "d.toml:24:12: obscuration.radius_m must exceed 1e-9\n"},
      {"a rod end that is no point",
       lst + "[[obscuration]]\nkind = \"rod\"\nfrom_m = [1, 2]\nto_m = [1, 2, 35]\nradius_m = 0.1\n",
       "d.toml:22:10: 'obscuration.from_m' must be a point [x, y, z] of three finite numbers\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("d.toml", c.text);
    // A missing reflectivity file is an input fault and exits 1. Every fault in the design's
    // content exits 2.
    expect_refused("d.toml", c.err, c.err.starts_with("Cannot read") ? 1 : 2);
  }
}

// The first group checks only the exit code and standard error. The second group holds usage
// errors, which always exit 2 with the usage text on standard output.
TEST_F(TraceProgram, CommandLineFaults) {
  // A directory named as the design must be refused as unreadable (exit 1), like a missing file.
  std::filesystem::create_directory(folder_ / "dir");
  for (const auto& [args, code, err] : std::vector<std::tuple<std::vector<std::string>, int, std::string>>{
           {{"missing.toml"}, 1, "Cannot read missing.toml\n"},
           {{"dir"}, 1, "Cannot read dir\n"},
           {{"--print-design", "XYZ"}, 2, std::string(kPrintDesignMessage)},
       }) {
    // Labels each case with its argument list, so a failure shows which one broke.
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto result = trace(args);
    EXPECT_EQ(result.exit_code, code);
    EXPECT_EQ(result.err, err);
  }
  // Usage errors name what is wrong, then print the usage text.
  const std::string alone = "--print-design: goes alone; it prints a design and traces nothing";
  // These cover the argument checks: --print-design mixed with anything, ranges for threads,
  // photons and field angles, non-finite numbers, and a missing value. The last case puts an
  // escape byte in an option name, and the error must echo it as the text \x1b, never raw.
  for (const auto& [args, err] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{}, "no design file: raylume_trace DESIGN.toml [options]"},
           {{"a.toml", "b.toml"}, "unexpected argument b.toml"},
           {{"a.toml", "--print-design", "LST"}, alone},
           {{"--print-design", "LST", "--photons", "5"}, alone},
           {{"--print-design", "LST", "--output", "x.csv"}, alone},
           {{"a.toml", "--threads", "0"}, "--threads: must be a whole number from 1 to 1024"},
           {{"a.toml", "--threads", "1025"}, "--threads: must be a whole number from 1 to 1024"},
           {{"a.toml", "--photons", "0"}, "--photons: must be a whole number from 1 to 18446744073709551615"},
           {{"a.toml", "--field-x-deg", "nan"}, "--field-x-deg: must be a finite number of degrees between -90 and 90"},
           {{"a.toml", "--focal-plane-z-m", "inf"}, "--focal-plane-z-m: must be a finite number"},
           {{"a.toml", "--field-x-deg", "90"}, "--field-x-deg: must be a finite number of degrees between -90 and 90"},
           {{"a.toml", "--field-y-deg", "-135"}, "--field-y-deg: must be a finite number of degrees between -90 and 90"},
           {{"a.toml", "--cherenkov-nm", "1e-320,1"},
            "--cherenkov-nm: must be two wavelengths FROM,TO in nm with 0 < FROM < TO"},
           {{"a.toml", "--photons"}, "--photons: needs a value"},
           {{"--help"}, "unknown option --help"},
           {{"a.toml", "--frobnicate\x1b[2J"}, "unknown option --frobnicate\\x1b[2J"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto result = trace(args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, kTraceUsage);
    EXPECT_EQ(result.err, err + "\n");
  }
}

// Concatenates part n times. An n of 0 or less gives an empty string.
std::string repeat(const std::string& part, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += part;
  return text;
}

// A text nested deeper than any design, in every shape TOML has, is refused
// with its place before the parser (which recurses once a level) can run
// out of stack; dots and brackets inside strings and comments do not count.
TEST_F(TraceProgram, DeepNestingIsRefusedWithItsPlace) {
  // At 40000 levels each shape is far beyond the 16-level limit. The refusal must therefore come
  // from counting before parsing.
  constexpr int kDeep = 40000;
  struct Case {
    const char* name;
    std::string text;
    std::string place;
  };
  // The place given is the first level past 16. For arrays, '[' number 17 sits at column 4 + 17 =
  // 21. For inline tables, '{' number 17 sits at 5 + 3 × 16 = 53.
  const Case cases[] = {
      {"a table header", "[x" + repeat(".a", kDeep) + "]\n", "d.toml:1:33:"},
      {"a dotted key", "name = \"n\"\nx" + repeat(".a", kDeep) + " = 1\n", "d.toml:2:34:"},
      {"inline tables", "x = " + repeat("{a=", kDeep) + "1" + repeat("}", kDeep) + "\n", "d.toml:1:53:"},
      {"arrays", "x = " + repeat("[", kDeep) + repeat("]", kDeep) + "\n", "d.toml:1:21:"},
      {"an array of tables", "[[x" + repeat(".a", kDeep) + "]]\n", "d.toml:1:32:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("d.toml", c.text);
    // Every shape gets the same message after its own place, and expect_refused is given no exit
    // code here.
    expect_refused("d.toml", c.place + " the text nests deeper than 16 levels of tables, arrays and dotted keys; a "
                                       "design needs three\n");
  }
  // Strings and comments may hold any dots and brackets: this design is read
  // as far as its unknown key, which the parser found.
  std::string lst = printed("LST");
  // The 20 characters replaced are exactly `name = "LSTN-design"`. The new name holds brackets,
  // dots, an escaped quote and ''' inside a basic string, then a comment full of brackets. A new
  // line adds a multiline literal string full of braces.
  lst.replace(lst.find("name = \"LSTN-design\""), 20,
              "name = \"" + repeat("[{.", 30) + "\\\" '''\" # " + repeat("[.", 40) + "\nx_note = '''" +
                  repeat("{.", 40) + "'''");
  write("d.toml", lst);
  const auto result = trace({"d.toml", "--output", "p.csv", "--photons", "10"});
  EXPECT_EQ(result.exit_code, 2) << result.err;
  EXPECT_EQ(result.err, "d.toml:4:1: unknown key 'x_note'\n");
}

// Designs that could not be traced soundly are refused with the reason:
// mirrors that turn back, spheres narrower than their aperture, sags that
// overflow, and everything beyond the reach of the surface search.
TEST_F(TraceProgram, DesignsThatCannotBeTracedSoundlyAreRefused) {
  // The cases cover a sag that reverses, a sag that overflows to non-finite, a sphere smaller than
  // the mirror, and positions more than 1000 m from the vertex.
  const std::string lst = printed("LST");
  const std::string mst = printed("MST");
  const auto with = testing::with;
  // Shared tail of the reach message. Start height, focal plane and vertex each prefix it with
  // their own key.
  const std::string reach = " must lie within 1000 m of the vertex: farther out a double cannot resolve the 1e-12 m "
                            "the surface search works to\n";
  struct Case {
    const char* name;
    std::string text;
    std::string err;
  };
  const Case cases[] = {
      {"a sag that turns back", with(lst, "c1 = 0.008928571428571428", "c1 = 0.1\nc2 = -0.004"),
       "d.toml:13:1: primary turns back at r = 3.5376 m: a mirror must rise or fall steadily from its inner to "
       "its outer radius, or rays could pass through it\n"},
      {"a sag that overflows", with(lst, "c1 = 0.008928571428571428", "c1 = 0.008928571428571428\nc12 = 1e300"),
       "d.toml:13:1: primary has no finite surface at r = 2.20959 m\n"},
      {"a sphere narrower than the aperture", with(mst, "sphere_radius_m = 32.0", "sphere_radius_m = 5.0"),
       "d.toml:12:19: primary.sphere_radius_m must be at least outer_radius_m: a smaller sphere has no cap that "
       "wide\n"},
      {"a start far out", with(lst, "start_height_m = 60.0", "start_height_m = 100000.0"),
       "d.toml:4:18: start_height_m" + reach},
      {"a focal plane far out", with(lst, "z_m = 28.0", "z_m = 1e6"), "d.toml:18:7: focal_plane.z_m" + reach},
      {"a primary far out", with(lst, "vertex_z_m = 0.0", "vertex_z_m = -5000.0"),
       "d.toml:11:14: primary.vertex_z_m" + reach},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("d.toml", c.text);
    expect_refused("d.toml", c.err);
  }
  // Within reach the trace holds: the paraboloid focuses every photon from
  // 1000 m as it does from 60 m.
  write("far.toml", with(lst, "start_height_m = 60.0", "start_height_m = 1000.0"));
  const auto far = trace({"far.toml", "--photons", "5000", "--output", "far.csv"});
  // A perfect paraboloid from 1000 m should still detect all 5000 photons.
  EXPECT_NE(far.out.find("detected: 5000 (100%)"), std::string::npos) << far.out;
}

// --focal-plane-z-m moves the focal plane for one run: every detected path
// ends on it; a plane out of reach, or above the beam's start, is refused.
TEST_F(TraceProgram, TheFocalPlaneMovesForOneRun) {
  // Moves the MST's focal plane to 15.8125 m for one run and checks the landing z of every
  // three-point detected path.
  write("mst.toml", printed("MST"));
  const auto moved = trace({"mst.toml", "--focal-plane-z-m", "15.8125", "--photons", "100", "--output", "p.csv"});
  ASSERT_EQ(moved.exit_code, 0) << moved.err;
  const std::string file = read_file(folder_ / "p.csv");
  // 101 newlines: one header line plus one row per photon, 100 in all.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 101);
  // Guards the loop below. If no detected three-point path existed, the loop would check nothing
  // and pass.
  EXPECT_NE(file.find(",detected,3,"), std::string::npos);
  for (std::size_t at = file.find(",detected,3,"); at != std::string::npos; at = file.find(",detected,3,", at + 1)) {
    // The last point's z is the tenth field after the point count.
    std::size_t field = at + 1;
    // Starting at "detected", eleven commas step past the status word, the count, the field after
    // it and eight point coordinates. That lands on field 16, the z of the third point, since
    // points start at field 8 with three fields each.
    for (int i = 0; i < 11; ++i) field = file.find(',', field) + 1;
    EXPECT_NEAR(std::stod(file.substr(field, file.find(',', field) - field)), 15.8125, 1e-12);
  }
  // 2000 lies beyond 1000 m of the vertex, 60 equals the beam's start and is not below it, and
  // -1e300 is out of reach. All three get one message.
  for (const std::string z : {"2000", "60", "-1e300"}) {
    SCOPED_TRACE(z);
    const auto refused = trace({"mst.toml", "--focal-plane-z-m", z, "--output", "never.csv"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.err, "--focal-plane-z-m: must lie within 1000 m of the vertex and below the beam's start at 60 m\n");
    // The refusal comes before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "never.csv"));
  }
}

// raylume_reference's scene as a design file, its masts as rods: the same
// photons meet the same things, so every row is the reference's but for
// the status word (blocked_obscurer for blocked_camera and blocked_mast) and
// the throughput column; told apart by where they end, the camera's and
// the masts' shadows are the reference's counts exactly.
TEST_F(TraceProgram, TheReferenceSceneAsADesign) {
  // Traces the repository's reference_scene.toml and runs raylume_reference, then compares the two
  // path files row by row.
  const auto traced = trace({std::string(RAYLUME_SOURCE_DIR) + "/docs/designs/reference_scene.toml", "--output", "t.csv"});
  ASSERT_EQ(traced.exit_code, 0) << traced.err;
  const auto reference = testing::run_program(RAYLUME_REFERENCE_PROGRAM, {"--output", "r.csv"}, folder_);
  ASSERT_EQ(reference.exit_code, 0);
  std::istringstream ours(read_file(folder_ / "t.csv"));
  std::istringstream theirs(read_file(folder_ / "r.csv"));
  std::string a;
  std::string b;
  std::map<std::string, int> shadows;
  int rows = 0;
  // Reads both files in step until either ends. rows counts lines, header included.
  while (std::getline(ours, a) && std::getline(theirs, b)) {
    const auto fields = [](const std::string& line) {
      std::vector<std::string> out;
      std::istringstream in(line);
      for (std::string field; std::getline(in, field, ',');) out.push_back(field);
      return out;
    };
    std::vector<std::string> x = fields(a);
    std::vector<std::string> y = fields(b);
    // Field counts are compared on every line, header too, before the header is skipped.
    ASSERT_EQ(x.size(), y.size());
    if (rows++ == 0) continue;
    if (x[5] == "blocked_obscurer") {
      // Points start at field 8 with x, y, z each. For a path of n points the last x is at 8 + 3(n
      // − 1): for 2 points that is field 11.
      const int last = 8 + 3 * (std::stoi(x[6]) - 1);
      const double px = std::stod(x[last]);
      const double py = std::stod(x[last + 1]);
      // A blocked photon whose last point lies within 0.55 m of the axis (plus 1e-9 for rounding)
      // counts as the camera's. Any other counts as a mast's.
      shadows[std::hypot(px, py) <= 0.55 + 1e-9 ? "blocked_camera" : "blocked_mast"]++;
      EXPECT_TRUE(y[5] == "blocked_camera" || y[5] == "blocked_mast") << b;
      // Status and throughput are copied from the reference row. The comparison below then
      // requires every other field to match exactly.
      x[5] = y[5];
      x[4] = y[4];
    }
    EXPECT_EQ(x, y);
  }
  // 10001 is the header plus 10000 photon rows.
  EXPECT_EQ(rows, 10001);
  EXPECT_EQ(shadows["blocked_camera"], 5472);
  EXPECT_EQ(shadows["blocked_mast"], 639);
  // The split counts must match both the expected numbers and the reference's own summary.
  EXPECT_NE(reference.out.find("camera shadow: 5472\n  mast shadow: 639"), std::string::npos);
}

// Reflectivities fill the throughput column; a spectrum gives each photon
// its wavelength; a wavelength no table covers, a spectrum file that breaks
// a rule or is no regular file, are refused before anything is written.
TEST_F(TraceProgram, ReflectivitiesAndSpectra) {
  std::string cassegrain = read_file(std::string(RAYLUME_SOURCE_DIR) + "/docs/designs/cassegrain.toml");
  // Inserts the given line right after the [primary] and [secondary] headers, so both mirrors
  // carry the same coating.
  const auto coat = [&](const std::string& reflectivity) {
    std::string text = cassegrain;
    for (const std::string table : {"[primary]\n", "[secondary]\n"}) {
      const std::size_t at = text.find(table) + table.size();
      text.insert(at, reflectivity + "\n");
    }
    return text;
  };
  write("flat.toml", coat("reflectivity = 0.9"));
  ASSERT_EQ(trace({"flat.toml", "--photons", "50", "--output", "p.csv"}).exit_code, 0);
  const std::string paths = read_file(folder_ / "p.csv");
  // Two mirrors of 0.9 give 0.9 × 0.9 = 0.81, written with 17 significant digits as
  // 0.81000000000000005.
  EXPECT_NE(paths.find(",400,0,1,0.81000000000000005,detected,"), std::string::npos);
  // No detected row may keep a throughput of 1, so the coating reached every detected path.
  EXPECT_EQ(paths.find(",1,detected,"), std::string::npos);

  write("table.toml", coat("reflectivity_file = \"coat.csv\""));
  // The coating table covers 300 to 550 nm. Each spectrum file below breaks one rule: it reaches
  // below 300, has no rows, or has a negative intensity.
  write("coat.csv", "wavelength_nm,reflectivity\n300,0.8\n550,0.9\n");
  write("wide.csv", "wavelength_nm,intensity\n250,1\n500,1\n");
  write("empty.csv", "wavelength_nm,intensity\n");
  write("negative.csv", "wavelength_nm,intensity\n300,1\n400,-2\n");
  // A named pipe is no regular file. The run must refuse it by that reason rather than read from
  // it.
  ASSERT_EQ(mkfifo((folder_ / "fifo.csv").c_str(), 0666), 0);
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  const Case cases[] = {
      {{"--wavelength-nm", "600"}, 2,
       "the reflectivity table coat.csv covers 300 to 550 nm; the photons' wavelength, 600 nm, lies outside it\n"},
      {{"--cherenkov-nm", "300,600"}, 2,
       "the reflectivity table coat.csv covers 300 to 550 nm; the photons' wavelengths, 300 to 600 nm, reach beyond "
       "it\n"},
      {{"--spectrum", "wide.csv"}, 2,
       "the reflectivity table coat.csv covers 300 to 550 nm; the photons' wavelengths, 250 to 500 nm, reach beyond "
       "it\n"},
      {{"--spectrum", "empty.csv"}, 2, "empty.csv:2: the table has no rows\n"},
      {{"--spectrum", "negative.csv"}, 2, "negative.csv:3: an intensity must not be negative\n"},
      {{"--spectrum", "none.csv"}, 1, "Cannot read none.csv\n"},
      {{"--spectrum", "fifo.csv"}, 1, "Cannot read fifo.csv: not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Each case adds its options to the same design and output, so never.csv existing afterwards
    // would mean output began before the refusal.
    std::vector<std::string> args = {"table.toml", "--output", "never.csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = trace(args);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "never.csv"));
  }
  // 300 to 550 is exactly the table's span, so the end points are accepted.
  const auto light = trace({"table.toml", "--cherenkov-nm", "300,550", "--photons", "2000", "--output", "c.csv"});
  ASSERT_EQ(light.exit_code, 0) << light.err;
  EXPECT_EQ(light.out.substr(0, light.out.find('\n')),
            "Cassegrain 4 m f/6: 2000 photons of 300 to 550 nm traced (the Cherenkov spectrum)");
  // A spectrum given together with either other wavelength source is refused with the same
  // message.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"table.toml", "--spectrum", "wide.csv", "--cherenkov-nm", "300,400"},
           {"table.toml", "--wavelength-nm", "400", "--spectrum", "wide.csv"}}) {
    const auto both = trace(args);
    EXPECT_EQ(both.exit_code, 2);
    EXPECT_EQ(both.err, "--wavelength-nm, --spectrum and --cherenkov-nm: give one of them, not several\n");
  }
}

// --json writes the summary as data, with the design's first-order optics;
// it may not overwrite the design or the paths.
TEST_F(TraceProgram, TheSummaryAsJson) {
  const std::string design = std::string(RAYLUME_SOURCE_DIR) + "/docs/designs/cassegrain.toml";
  write("d.toml", read_file(design));
  // With a 0.1° field the chief ray's x should land near 24 m × tan 0.1° ≈ 24 × 0.0017453 ≈
  // 0.041888, matching the expected x_m prefix.
  const auto result = trace({"d.toml", "--photons", "1000", "--field-x-deg", "0.1", "--json", "s.json",
                             "--output", "p.csv"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string json = read_file(folder_ / "s.json");
  for (const std::string expected :
       {"\"design\": \"Cassegrain 4 m f/6\"", "\"photons\": 1000", "\"start\": \"filled\"",
        "\"paraxial_focal_length_m\": 23.99999999", "\"chief_ray_landing_m\": {", "\"x_m\": 0.041888",
        "\"z_m\": -0.5", "\"blocked_obscurer\": "}) {
    EXPECT_NE(json.find(expected), std::string::npos) << expected << " in\n" << json;
  }
  write("s.csv", "wavelength_nm,intensity\n300,1\n600,1\n");
  // Different spellings of one file must be caught: ./p.csv for p.csv, and sub/../new.json for
  // new.json. The design file and the spectrum are guarded the same way.
  for (const auto& [args, err] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--json", "d.toml"}, "--json names the design file d.toml: it would be overwritten"},
           {{"--json", "p.csv", "--output", "./p.csv"}, "--output and --json name the same file ./p.csv"},
           {{"--json", "new.json", "--output", "sub/../new.json"}, "--output and --json name the same file sub/../new.json"},
           {{"--spectrum", "s.csv", "--output", "s.csv"}, "--output names the spectrum s.csv: it would be overwritten"},
           {{"--spectrum", "s.csv", "--json", "./s.csv"}, "--json names the spectrum s.csv: it would be overwritten"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(args));
    // sub must exist so that sub/../new.json resolves to the same file as new.json.
    std::filesystem::create_directories(folder_ / "sub");
    std::vector<std::string> run = {"d.toml"};
    run.insert(run.end(), args.begin(), args.end());
    const auto refused = trace(run);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.err, err + "\n");
    // None of these runs may create new.json.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "new.json"));
  }
  // The spectrum must be untouched after all the refused runs.
  EXPECT_EQ(read_file(folder_ / "s.csv"), "wavelength_nm,intensity\n300,1\n600,1\n");
  // Standard output redirected to the file --json names: the summary would
  // land in the JSON.
  testing::RunSetup redirected;
  // Standard output is pointed at j.json, the same file --json names, so the run has to detect
  // that its two outputs collide.
  redirected.stdout_path = (folder_ / "j.json").string();
  const auto into_json = testing::run_program(RAYLUME_TRACE_PROGRAM, {"d.toml", "--json", "j.json", "--output", "q.csv"},
                                              folder_, redirected);
  EXPECT_EQ(into_json.exit_code, 2);
  EXPECT_EQ(into_json.err, "--json and standard output name the same file j.json\n");
  // Two confocal paraboloids send the light out parallel: no focal length.
  write("afocal.toml",
        "name = \"afocal\"\nobscuration = []\n[primary]\nouter_radius_m = 2.0\ninner_radius_m = 0.0\nvertex_z_m = 0.0\n"
        "curvature_radius_m = 16.0\nconic_constant = -1.0\n[secondary]\nvertex_z_m = 6.0\ninner_radius_m = 0.0\n"
        "outer_radius_m = 1.0\ncurvature_radius_m = 4.0\nconic_constant = -1.0\n[focal_plane]\nz_m = -1.0\n"
        "radius_m = 1.0\n");
  ASSERT_EQ(trace({"afocal.toml", "--photons", "10", "--json", "a.json", "--output", "a.csv"}).exit_code, 0);
  EXPECT_NE(read_file(folder_ / "a.json").find("\"paraxial_focal_length_m\": null"), std::string::npos);
}

// A name is the user's text: control characters reach no terminal raw.
TEST_F(TraceProgram, TheSummaryShowsTheNamePrintably) {
  std::string lst = printed("LST");
  lst.replace(lst.find("name = \"LSTN-design\""), 20, "name = \"R&D \\u001b[2J\\nscope\"");
  write("d.toml", lst);
  const auto result = trace({"d.toml", "--photons", "10", "--output", "p.csv"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "R&D \\x1b[2J\\x0ascope: 10 400-nm photons traced");
}

// The design file is never the output, by whatever path it is named: the
// run is refused before anything is opened for writing.
TEST_F(TraceProgram, AnOutputThatIsTheDesignFileIsRefused) {
  const std::string lst = printed("LST");
  write("d.toml", lst);
  std::filesystem::create_directory(folder_ / "sub");
  // A symlink and a hard link reach d.toml by other names, alongside the relative, dotted and
  // absolute spellings.
  std::filesystem::create_symlink(folder_ / "d.toml", folder_ / "sub" / "link.toml");
  std::filesystem::create_hard_link(folder_ / "d.toml", folder_ / "hard.toml");
  for (const std::string& output :
       {std::string("d.toml"), std::string("./d.toml"), std::string("sub/../d.toml"), std::string("sub/link.toml"),
        std::string("hard.toml"), (folder_ / "d.toml").string()}) {
    SCOPED_TRACE(output);
    const auto result = trace({"d.toml", "--photons", "10", "--output", output});
    EXPECT_EQ(result.exit_code, 2);
    // Whatever spelling is used, the message names the design as given on the command line,
    // d.toml.
    EXPECT_EQ(result.err, "--output names the design file d.toml: it would be overwritten\n");
    // The design's bytes are compared after each attempt, so even a truncating open would fail the
    // test.
    EXPECT_EQ(read_file(folder_ / "d.toml"), lst);
  }
}

// A count whose chunks round up past 2^64 is traced, not skipped: here the
// disk fills first, and the run says so and leaves nothing.
TEST_F(TraceProgram, TheLargestCountsAreTracedNotSkipped) {
  write("d.toml", printed("LST"));
  testing::RunSetup setup;
  // The setup caps written files at 1 << 20 = 1048576 bytes, far below what either count needs, so
  // writing must fail partway.
  setup.file_size_bytes = 1 << 20;
  // 18446744073709550593 is 2^64 − 1023, and 18446744073709551615 is 2^64 − 1, the largest count
  // --photons accepts.
  for (const std::string count : {"18446744073709550593", "18446744073709551615"}) {
    SCOPED_TRACE(count);
    const auto result = testing::run_program(RAYLUME_TRACE_PROGRAM, {"d.toml", "--photons", count, "--output", "p.csv"},
                                             folder_, setup);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Cannot write p.csv\n");
    // After the failed write nothing may remain: no partial p.csv and nothing on standard output.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "p.csv"));
  }
}

// Threads beyond any use cost neither time nor memory, and the file stays
// the same bytes.
TEST_F(TraceProgram, AThousandThreadsMakeTheSameFile) {
  write("d.toml", printed("SST"));
  // The one-thread run gives the bytes that the 1024-thread run must reproduce.
  ASSERT_EQ(trace({"d.toml", "--photons", "20000", "--threads", "1", "--output", "one.csv"}).exit_code, 0);
  testing::RunSetup setup;
#ifndef RAYLUME_SANITIZED
  // 256u << 20 is 268435456 bytes. Under sanitizers no limit is set.
  setup.address_space_bytes = 256u << 20;  // room for a few dozen threads' stacks, not a thousand
#endif
  const auto result = testing::run_program(
      RAYLUME_TRACE_PROGRAM, {"d.toml", "--photons", "20000", "--threads", "1024", "--output", "many.csv"}, folder_,
      setup);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Same bytes from 1024 threads as from one.
  EXPECT_TRUE(read_file(folder_ / "one.csv") == read_file(folder_ / "many.csv"));
}

}  // namespace
}  // namespace raylume
