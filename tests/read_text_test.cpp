#include "model/read_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace raylume {
namespace {

// Around the limit, and past the reading block: the text whole up to the
// limit, one byte more beyond it, however many blocks it takes.
TEST(ReadText, ReadsToTheEndOrOneBytePastTheLimit) {
  struct Case {
    std::size_t size;
    std::size_t most;
    std::size_t expected;
  };
  constexpr Case kCases[] = {{0, 10, 0},           {1, 10, 1},           {10, 10, 10},
                             {11, 10, 11},         {500, 10, 11},        {200000, 300000, 200000},
                             {200000, 131072, 131073}, {65536, 65536, 65536}, {65537, 65536, 65537}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.size << " bytes, at most " << c.most);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    ASSERT_TRUE(file);
    std::string written(c.size, '\0');
    for (std::size_t i = 0; i < c.size; ++i) written[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(std::fwrite(written.data(), 1, c.size, file.get()), c.size);
    std::rewind(file.get());
    const auto text = read_text_up_to(file.get(), c.most);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, written.substr(0, c.expected));
  }
}

}  // namespace
}  // namespace raylume
