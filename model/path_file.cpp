#include "model/path_file.h"

#include <charconv>
#include <cstring>
#include <new>

#include <sys/stat.h>

namespace raylume {
namespace {

char* format_unsigned(char* out, std::uint64_t value) {
  return std::to_chars(out, out + 20, value).ptr;
}

char* append(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* format_real_field(char* out, double value) {
  out = format_real(out, value);
  *out = ',';
  return out + 1;
}

void flush_buffer(PathFile& file) {
  if (file.used == 0) return;
  if (!file.failed && std::fwrite(file.buffer.get(), 1, file.used, file.stream.get()) != file.used) {
    file.failed = true;
  }
  file.used = 0;
}

void write_bytes(PathFile& file, std::string_view bytes) {
  if (file.used + bytes.size() > kPathBufferBytes) flush_buffer(file);
  std::memcpy(file.buffer.get() + file.used, bytes.data(), bytes.size());
  file.used += bytes.size();
}

}  // namespace

char* format_path_row(char* out, const SourcePhoton& photon, const PhotonPath& path) {
  out = format_unsigned(out, path.photon_id);
  *out++ = ',';
  out = format_real_field(out, path.wavelength_nm);
  out = format_real_field(out, photon.emission_time_ns);
  out = format_real_field(out, photon.source_weight);
  out = format_real_field(out, throughput(path.status));
  out = append(out, status_word(path.status));
  *out++ = ',';
  out = format_unsigned(out, path.point_count);
  *out++ = ',';
  out = format_real_field(out, path.path_length_m);
  for (const Vec3& p : path.points) {
    out = format_real_field(out, p.x);
    out = format_real_field(out, p.y);
    out = format_real_field(out, p.z);
  }
  out[-1] = '\n';
  return out;
}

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
  return file;
}

void write_path_header(PathFile& file) { write_bytes(file, kPathHeader); }

bool write_path_row(PathFile& file, const SourcePhoton& photon, const PhotonPath& path) {
  if (file.used + kMaxRowBytes > kPathBufferBytes) flush_buffer(file);
  file.used = static_cast<std::size_t>(format_path_row(file.buffer.get() + file.used, photon, path) -
                                       file.buffer.get());
  return !file.failed;
}

bool close_path_file(PathFile& file) {
  flush_buffer(file);
  const bool closed = std::fclose(file.stream.release()) == 0;
  return !file.failed && closed;
}

void discard_path_file(PathFile& file) {
  if (file.stream) std::fclose(file.stream.release());
  if (file.regular) std::remove(file.path.c_str());
}

void write_detected_line(std::ostream& out, std::uint64_t detected, std::uint64_t requested) {
  const double percent = static_cast<double>(detected) * 100.0 / static_cast<double>(requested);
  out << "  detected: " << detected << " (" << percent << "%)\n";
}

void write_paths_line(std::ostream& out, std::string_view path) { out << "  paths: " << path << '\n'; }

void write_cannot_write(std::ostream& err, std::string_view path) { err << "Cannot write " << path << '\n'; }

}  // namespace raylume
