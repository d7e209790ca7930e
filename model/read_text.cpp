/*
 * Reads a file into a string block by block, stopping one byte past a limit so that oversize shows
 * in the size.
 */
#include "model/read_text.h"

#include <algorithm>

namespace raylume {

std::optional<std::string> read_text_up_to(std::FILE* file, std::size_t most) {
  constexpr std::size_t kBlockBytes = 64 * 1024;
  std::string text;
  while (text.size() <= most) {
    const std::size_t had = text.size();
    // With most = 10 the first block asks for 11 bytes; getting all 11 ends the loop with size 11
    // > most.
    const std::size_t wanted = std::min(kBlockBytes, most + 1 - had);
    text.resize(had + wanted);
    const std::size_t read = std::fread(text.data() + had, 1, wanted, file);
    text.resize(had + read);
    if (read < wanted) break;
  }
  if (std::ferror(file) != 0) return std::nullopt;
  return text;
}

}  // namespace raylume
