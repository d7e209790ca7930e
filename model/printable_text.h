#pragma once

#include <string>
#include <string_view>

namespace raylume {

// The text with every control character (bytes below 0x20, and 0x7f) written
// as \xNN, so that a file name or a field echoed to a terminal or into a
// picture cannot carry escape sequences or break the document.
std::string printable(std::string_view text);

// A field a message quotes: its first 40 characters, printable, in single
// quotes, with "..." when there were more.
std::string quoted(std::string_view text);

}  // namespace raylume
