/*
 * Tests reading facet tables: CSV text whose header names the columns, with one row per facet
 * giving shape, centre, size, focal length and optional height and aim point. Each read returns
 * either the rows, each with its source line, or a FacetTableError. The error's message names the
 * file, a line and usually a column. Its unreadable flag is expected only when the file itself
 * cannot be read. Limits on line length, facet count and total size are checked on files, and rows
 * are then placed on a dish as facets.
 */
#include "trace/facet_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/test_support.h"

namespace raylume {
namespace {

// Columns in any order, comments, blank lines, spaces around fields, CRLF
// line ends, and the optional fields given or left empty.
TEST(FacetTable, ReadsEveryRowWithItsLine) {
  // Lines run as follows: 1 comment, 2 blank, 3 header, 4 first row, 5 indented comment, 6 second
  // row, 7 last row with no final newline. The second and third rows use -1e-1, .5 and 1e1 to
  // exercise number forms.
  const std::string text =
      "# a comment, then a blank line\n"
      "\n"
      "shape, x_m, y_m, size_m, focal_length_m, z_m, aim_x_m, aim_y_m, aim_z_m\r\n"
      "hexagon, 0, 0, 1.2, 16, , , ,\r\n"
      "  # a facet set by hand\n"
      "round,2.5,-1e-1,1.5,16.25,0.2,0.1,0,16.5\n"
      "hexagon,-3,4,.5,1e1,,,,";
  const FacetTable table = read_facet_table_text(text, "t.csv");
  ASSERT_TRUE(std::holds_alternative<std::vector<FacetRow>>(table)) << std::get<FacetTableError>(table).message;
  const auto& rows = std::get<std::vector<FacetRow>>(table);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].line, 4u);
  EXPECT_EQ(rows[0].outline.shape, FacetShape::hexagon);
  EXPECT_EQ(rows[0].outline.size_m, 1.2);
  // Empty optional fields leave z_m and aim_m unset rather than zero.
  EXPECT_FALSE(rows[0].z_m);
  EXPECT_FALSE(rows[0].aim_m);
  EXPECT_EQ(rows[1].line, 6u);
  EXPECT_EQ(rows[1].outline.shape, FacetShape::round);
  EXPECT_EQ(rows[1].outline.center_x_m, 2.5);
  EXPECT_EQ(rows[1].outline.center_y_m, -0.1);
  EXPECT_EQ(rows[1].z_m, 0.2);
  EXPECT_EQ(rows[1].focal_length_m, 16.25);
  testing::expect_exact(*rows[1].aim_m, {0.1, 0, 16.5});
  EXPECT_EQ(rows[2].line, 7u);
  EXPECT_EQ(rows[2].outline.size_m, 0.5);
  EXPECT_EQ(rows[2].focal_length_m, 10.0);
}

TEST(FacetTable, FaultsNameTheLineAndColumn) {
  // The header puts shape third, so the faults below do not depend on column order.
  const std::string header = "x_m,y_m,shape,size_m,focal_length_m\n";
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // Columns are 1-based byte positions of a field's first non-space character. For example,
  // focal_m starts at byte 22 after "x_m,y_m,shape,size_m,", and " abc " is reported at 4. A short
  // row is reported one past its last byte, at 16. Unknown shapes are quoted with control bytes
  // escaped.
  const Case cases[] = {
      {"an empty table", "", "t.csv:1: the facet table has no header"},
      {"a header alone", "# facets\n" + header, "t.csv:2: the facet table has no facets"},
      {"a missing column", "x_m,y_m,shape,size_m\n0,0,hexagon,1\n", "t.csv:1: missing column 'focal_length_m'"},
      {"an unknown column", "x_m,y_m,shape,size_m,focal_m\n", "t.csv:1:22: unknown column 'focal_m'"},
      {"a column twice", "x_m,y_m,shape,x_m\n", "t.csv:1:15: column 'x_m' named twice"},
      {"part of an aim", "x_m,y_m,shape,size_m,focal_length_m,aim_x_m\n",
       "t.csv:1: an aim point needs all of aim_x_m, aim_y_m and aim_z_m"},
      {"a short row", header + "0,0,hexagon,1.2\n", "t.csv:2:16: the row ends before its 'focal_length_m' field"},
      {"a long row", header + "0,0,hexagon,1.2,16,7\n", "t.csv:2:20: a field beyond the header's 5 columns"},
      {"a word for a number", header + "0,1,hexagon,1.2,16\n0, abc ,round,1,16\n",
       "t.csv:3:4: 'y_m' must be a number, not 'abc'"},
      {"a number with a tail", header + "0,0,hexagon,1.2m,16\n", "t.csv:2:13: 'size_m' must be a number, not '1.2m'"},
      {"infinity", header + "inf,0,hexagon,1.2,16\n", "t.csv:2:1: 'x_m' must be finite"},
      {"not a number", header + "0,nan,hexagon,1.2,16\n", "t.csv:2:3: 'y_m' must be finite"},
      {"beyond a double", header + "0,0,hexagon,1.2,1e400\n", "t.csv:2:17: 'focal_length_m' must be finite"},
      {"a negative size", header + "0,0,hexagon,-1.2,16\n", "t.csv:2:13: 'size_m' must exceed 1e-9"},
      {"no focal length", header + "0,0,hexagon,1.2,0\n", "t.csv:2:17: 'focal_length_m' must exceed 1e-9"},
      {"an empty field", header + "0,,hexagon,1.2,16\n", "t.csv:2:3: 'y_m' is empty"},
      {"an unknown shape", header + "0,0,square,1.2,16\n",
       "t.csv:2:5: 'shape' must be \"hexagon\" or \"round\", not 'square'"},
      {"part of an aim in a row", "x_m,y_m,shape,size_m,focal_length_m,aim_x_m,aim_y_m,aim_z_m\n0,0,round,1,16,1,,2\n",
       "t.csv:2: an aim point needs all of aim_x_m, aim_y_m and aim_z_m, or none"},
      {"a control character", header + "0,0,hex\x1b[2J,1.2,16\n",
       "t.csv:2:5: 'shape' must be \"hexagon\" or \"round\", not 'hex\\x1b[2J'"},
      {"a line too long", header + "0,0,hexagon,1.2,16\n# " + std::string(600, 'x') + "\n",
       "t.csv:3: a line of a facet table is at most 512 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FacetTable table = read_facet_table_text(c.text, "t.csv");
    ASSERT_TRUE(std::holds_alternative<FacetTableError>(table));
    EXPECT_EQ(std::get<FacetTableError>(table).message, c.message);
    // Content faults are never flagged unreadable.
    EXPECT_FALSE(std::get<FacetTableError>(table).unreadable);
  }
}

using FacetTableFile = testing::TraceFolderTest;

// A file that cannot be read says so; one of a line of megabytes, or of more
// facets than a dish may have, is refused at the line, without being held.
TEST_F(FacetTableFile, UnreadableHugeAndEndlessTables) {
  // A directory gives a path that exists but cannot be read as a table. It must fail exactly as a
  // missing file does.
  std::filesystem::create_directory(folder_ / "dir");
  for (const std::string name : {"missing.csv", "dir"}) {
    SCOPED_TRACE(name);
    const FacetTable table = read_facet_table_file((folder_ / name).string());
    ASSERT_TRUE(std::holds_alternative<FacetTableError>(table));
    EXPECT_EQ(std::get<FacetTableError>(table).message, "Cannot read " + (folder_ / name).string());
    EXPECT_TRUE(std::get<FacetTableError>(table).unreadable);
  }
  const std::string header = "x_m,y_m,shape,size_m,focal_length_m\n";
  std::ofstream(folder_ / "wide.csv") << header << std::string(8 << 20, '7') << "\n";
  {
    std::ofstream many(folder_ / "many.csv");
    many << header;
    for (std::size_t i = 0; i <= kMostFacets; ++i) many << i << ",0,round,0.5,16\n";
  }
  {
    // After the 36-byte header, 501 bytes a line: line 66976 passes 32 MiB.
    std::ofstream huge(folder_ / "huge.csv");
    huge << header;
    for (int i = 0; i < 68000; ++i) huge << '#' << std::string(499, ' ') << '\n';
  }
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"wide.csv", ":2: a line of a facet table is at most 512 bytes"},
      {"many.csv", ":100002: a facet table holds at most 100000 facets"},
      {"huge.csv", ":66976: a facet table is at most 32 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (folder_ / c.name).string();
    const FacetTable table = read_facet_table_file(path);
    ASSERT_TRUE(std::holds_alternative<FacetTableError>(table));
    // File messages are prefixed with the full path as given.
    EXPECT_EQ(std::get<FacetTableError>(table).message, path + c.message);
  }
}

TEST(FacetTable, RowsWithoutHeightOrAimSitOnTheDishAimedAtItsFocus) {
  // Worked case: the paraboloid with vertex 0.5 and focal length 28 has height 0.5 + 25 / 112 at r
  // = 5, the radius of (3, 4). Its focus is (0, 0, 28.5), the default aim.
  const DishSurface dish{DishKind::paraboloid, 0.5, 28.0};
  FacetRow given;
  given.outline = {FacetShape::round, 3, 4, 1};
  given.z_m = 2.0;
  given.focal_length_m = 30;
  given.aim_m = Vec3{0, 0.1, 29};
  FacetRow plain = given;
  plain.z_m.reset();
  plain.aim_m.reset();
  // The row's focal length of 30 is kept over the dish's 28, and a given height and aim are kept
  // exactly.
  const auto facets = facets_of_rows({given, plain}, dish);
  testing::expect_exact(facets[0].center_m, {3, 4, 2});
  testing::expect_exact(facets[0].aim_m, {0, 0.1, 29});
  testing::expect_exact(facets[1].center_m, {3, 4, 0.5 + 25.0 / 112.0});
  testing::expect_exact(facets[1].aim_m, {0, 0, 28.5});
  EXPECT_EQ(facets[1].focal_length_m, 30);
}

}  // namespace
}  // namespace raylume
