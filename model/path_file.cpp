#include "model/path_file.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <new>

#include <sys/stat.h>

#if defined(__unix__)
#include <cerrno>
#include <unistd.h>
#endif

#include "model/stop_signals.h"

namespace raylume {
namespace {

// Hands the bytes to the system; false when it refuses them, or when a stop
// signal came while they were on their way. (A write that has moved some
// bytes when a signal interrupts it returns that part, and the C library's
// fwrite would then wait on the rest, on a full pipe for ever; so the
// system's write is called directly, and the signal looked at after each.)
bool write_all(std::FILE* stream, const char* bytes, std::size_t size) {
#if defined(__unix__)
  const int fd = fileno(stream);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR && stop_signal() == 0) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    if (size > 0 && stop_signal() != 0) return false;
  }
  return true;
#else
  return std::fwrite(bytes, 1, size, stream) == size;
#endif
}

void flush_buffer(PathFile& file) {
  if (file.used == 0) return;
  if (!file.failed && !write_all(file.stream.get(), file.buffer.get(), file.used)) file.failed = true;
  file.used = 0;
}

void write_bytes(PathFile& file, std::string_view bytes) {
  if (file.used + bytes.size() > kPathBufferBytes) flush_buffer(file);
  std::memcpy(file.buffer.get() + file.used, bytes.data(), bytes.size());
  file.used += bytes.size();
}

}  // namespace

std::unique_ptr<char[]> allocate_path_buffer() {
  // Without exceptions: when memory is that short, even the exception that
  // would report it may not be made.
  return std::unique_ptr<char[]>(new (std::nothrow) char[kPathBufferBytes]);
}

std::optional<PathFile> open_path_file(const std::string& path) {
  auto buffer = allocate_path_buffer();
  if (!buffer) return std::nullopt;
  return open_path_file(path, std::move(buffer));
}

std::optional<PathFile> open_path_file(const std::string& path, std::unique_ptr<char[]> buffer) {
  PathFile file;
  file.buffer = std::move(buffer);
  file.path = path;
  std::FILE* stream = std::fopen(path.c_str(), "w");
  if (stream == nullptr) return std::nullopt;
  file.stream.reset(stream);
  // The file gets whole blocks from our buffer; a second buffer in the C
  // library would only copy them again.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  struct stat status {};
  file.regular = fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
  // The names of the standard streams lead to a file the caller opened: it
  // is never removed.
  if (path.starts_with("/dev/") || path.starts_with("/proc/")) file.regular = false;
  if (file.regular) {
    file.device = static_cast<std::uint64_t>(status.st_dev);
    file.inode = static_cast<std::uint64_t>(status.st_ino);
    std::error_code error;
    const auto target = std::filesystem::canonical(path, error);
    file.removable = error ? path : target.string();
  }
  return file;
}

PathFile standard_output_path_file(std::string shown, std::unique_ptr<char[]> buffer) {
  PathFile file;
  file.buffer = std::move(buffer);
  file.path = std::move(shown);
  file.stream.reset(stdout);
  std::fflush(stdout);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  file.regular = false;
  return file;
}

void write_path_header(PathFile& file) { write_bytes(file, kPathHeader); }

bool write_path_row(PathFile& file, const SourcePhoton& photon, const PhotonPath& path) {
  if (file.used + kMaxRowBytes > kPathBufferBytes) flush_buffer(file);
  char* const start = file.buffer.get() + file.used;
  const char* end = format_path_row(start, photon, path, throughput(path.status), file.texts);
  file.used += static_cast<std::size_t>(end - start);
  return !file.failed;
}

bool write_path_block(PathFile& file, const char* rows, std::size_t size) {
  flush_buffer(file);
  if (!file.failed && size > 0 && !write_all(file.stream.get(), rows, size)) file.failed = true;
  return !file.failed;
}

bool close_path_file(PathFile& file) {
  flush_buffer(file);
  const bool closed = std::fclose(file.stream.release()) == 0;
  return !file.failed && closed;
}

void discard_path_file(PathFile& file) {
  if (file.stream) std::fclose(file.stream.release());
  if (!file.regular) return;
  struct stat status {};
  if (lstat(file.removable.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  if (static_cast<std::uint64_t>(status.st_dev) != file.device || static_cast<std::uint64_t>(status.st_ino) != file.inode) {
    return;
  }
  std::remove(file.removable.c_str());
}

PathFileReader path_reader_of(std::FILE* stream) {
  PathFileReader reader;
  reader.stream.reset(stream);
  reader.buffer = std::make_unique_for_overwrite<char[]>(kPathBufferBytes);
  return reader;
}

std::optional<PathFileReader> open_path_reader(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return std::nullopt;
  return path_reader_of(stream);
}

std::optional<std::string_view> next_line(PathFileReader& reader) {
  reader.long_line.clear();
  if (reader.line_too_long) return std::nullopt;
  for (;;) {
    const char* start = reader.buffer.get() + reader.begin;
    const std::size_t available = reader.end - reader.begin;
    if (const void* found = std::memchr(start, '\n', available)) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
      reader.begin += length + 1;
      ++reader.line_number;
      if (reader.long_line.size() + length > kMaxRowBytes) {
        reader.line_too_long = true;
        return std::nullopt;
      }
      if (reader.long_line.empty()) return std::string_view(start, length);
      reader.long_line.append(start, length);
      return std::string_view(reader.long_line);
    }
    if (reader.long_line.size() + available > kMaxRowBytes) {
      ++reader.line_number;
      reader.line_too_long = true;
      return std::nullopt;
    }
    reader.long_line.append(start, available);
    reader.begin = reader.end = 0;
    if (reader.at_end) break;
    reader.end = std::fread(reader.buffer.get(), 1, kPathBufferBytes, reader.stream.get());
    if (reader.end < kPathBufferBytes) reader.at_end = true;
  }
  // A last line without its line feed still counts as a line.
  if (reader.long_line.empty()) return std::nullopt;
  ++reader.line_number;
  reader.unended = true;
  return std::string_view(reader.long_line);
}

bool read_failed(const PathFileReader& reader) { return std::ferror(reader.stream.get()) != 0; }

}  // namespace raylume
