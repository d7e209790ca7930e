#pragma once

#include <string>
#include <string_view>

namespace raylume {

// Writes a small output (a picture, a table, a JSON document) whole at path,
// creating or replacing it; "-" is standard output. False when any part could
// not be written, and then a regular file it left is removed, so that no
// partial output passes for a whole one.
bool write_output_file(const std::string& path, std::string_view text);

}  // namespace raylume
