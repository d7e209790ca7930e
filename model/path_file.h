#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "model/real_format.h"
#include "model/records.h"

namespace raylume {

inline constexpr std::string_view kPathHeader =
    "photon_id,wavelength_nm,emission_time_ns,source_weight,throughput,status,point_count,path_length_m,"
    "x0_m,y0_m,z0_m,x1_m,y1_m,z1_m,x2_m,y2_m,z2_m,x3_m,y3_m,z3_m\n";

// Room for the longest possible row (a 20-digit id, 17 reals of at most 24
// characters, the longest status word, a 3-digit point count, 19 commas and a
// line feed: 468 bytes) and for the scratch the last real's writer may touch
// past its end.
inline constexpr std::size_t kMaxRowBytes = 512;

// Rows are gathered in a large buffer of our own and handed to the file in
// whole blocks, so the file sees few, large writes and no row is split.
inline constexpr std::size_t kPathBufferBytes = std::size_t{1} << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// An open path file. `failed` turns true at the first write the system
// refused and stays true; rows written after that are dropped. `regular`
// says the path names a regular file, which this run created or truncated.
struct PathFile {
  std::unique_ptr<std::FILE, FileCloser> stream;
  std::unique_ptr<char[]> buffer;
  std::size_t used = 0;
  bool failed = false;
  std::string path;
  bool regular = false;
};

// The write buffer of a path file (kPathBufferBytes); nothing when memory is
// short. A run allocates it before it opens its file, so that it never
// touches a file it cannot write.
std::unique_ptr<char[]> allocate_path_buffer();

// Opens (creating or truncating) the file at path, used unchanged, with its
// buffer from allocate_path_buffer.
std::optional<PathFile> open_path_file(const std::string& path, std::unique_ptr<char[]> buffer);

// The same with a buffer of its own; nothing also when that cannot be had.
std::optional<PathFile> open_path_file(const std::string& path);

void write_path_header(PathFile& file);

// Writes the row of one traced photon; false once any write has failed.
bool write_path_row(PathFile& file, const SourcePhoton& photon, const PhotonPath& path);

// Hands every buffered row to the system and closes the file; false when any
// write, the flush or the close failed.
bool close_path_file(PathFile& file);

// Closes a file that did not get all its rows and, when it is a regular file,
// removes it, so that no partial file passes for a whole one. Devices, pipes
// and terminals are left alone.
void discard_path_file(PathFile& file);

// Formats one row (ending in a line feed) at out, which must have room for
// kMaxRowBytes, and returns the end of what was written.
char* format_path_row(char* out, const SourcePhoton& photon, const PhotonPath& path);

void write_detected_line(std::ostream& out, std::uint64_t detected, std::uint64_t requested);
void write_paths_line(std::ostream& out, std::string_view path);

// The message for a path file that cannot be opened or written.
void write_cannot_write(std::ostream& err, std::string_view path);

}  // namespace raylume
