#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace raylume {

// A place in a text, both counted from 1; the column in characters (UTF-8
// continuation bytes do not count).
struct TextPlace {
  std::uint64_t line = 1;
  std::uint64_t column = 1;
};

// The first place where a TOML text nests deeper than `most` levels, or
// nothing. The depth at a place is the number of brackets ([ or {) open
// there plus the dots of the key or value being read: every way TOML has of
// making one table or array inside another (dotted keys, table headers,
// inline tables, arrays) adds one of these. Strings and comments are
// skipped. A parser that recurses once per level is safe on any text this
// accepts, however long.
std::optional<TextPlace> find_deep_nesting(std::string_view text, int most);

}  // namespace raylume
