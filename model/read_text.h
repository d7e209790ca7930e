#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace raylume {

// An open file's text, read in blocks to its end or to one byte past `most`
// (so that a caller tells a file too large by the size): it holds as much
// memory as the file's text, never the whole limit. Nothing on a read error.
std::optional<std::string> read_text_up_to(std::FILE* file, std::size_t most);

}  // namespace raylume
