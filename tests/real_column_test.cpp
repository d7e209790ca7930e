#include "analysis/real_column.h"

#include <gtest/gtest.h>

namespace raylume {
namespace {

// Values on both sides of every block boundary come back where they were
// put, and the column holds exactly as many blocks as its values need.
TEST(RealColumn, KeepsEveryValueAcrossBlocks) {
  struct Case {
    const char* name;
    std::size_t count;
    std::size_t blocks;
  };
  const Case cases[] = {
      {"empty", 0, 0},
      {"one", 1, 1},
      {"one block exactly", kColumnBlockValues, 1},
      {"one past a block", kColumnBlockValues + 1, 2},
      {"two blocks and a bit", 2 * kColumnBlockValues + 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealColumn column;
    for (std::size_t i = 0; i < c.count; ++i) ASSERT_TRUE(append(column, 0.5 * static_cast<double>(i) - 7.0));
    EXPECT_EQ(column.size(), c.count);
    EXPECT_EQ(column.blocks.size(), c.blocks);
    const std::vector<double> values = values_of(column);
    ASSERT_EQ(values.size(), c.count);
    for (std::size_t i = 0; i < c.count; ++i) {
      ASSERT_EQ(column[i], 0.5 * static_cast<double>(i) - 7.0) << i;
      ASSERT_EQ(values[i], column[i]) << i;
    }
  }
}

}  // namespace
}  // namespace raylume
