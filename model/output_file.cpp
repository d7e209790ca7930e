/*
 * Writes a whole text to a path, or to standard output for "-", which is flushed so a failure
 * there shows.
 */
#include "model/output_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "model/path_file.h"

namespace raylume {

bool write_output_file(const std::string& path, std::string_view text) {
  if (path == "-") {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // release hands the stream to fclose so the deleter does not close it again. A failed close
  // counts as failure, because buffered bytes may be lost.
  if (std::fclose(file.release()) == 0 && written) return true;
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) std::filesystem::remove(path, error);
  return false;
}

}  // namespace raylume
