#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/path_format.h"
#include "model/records.h"

namespace raylume {

// Rows are gathered in a large buffer of our own and handed to the file in
// whole blocks, so the file sees few, large writes and no row is split.
inline constexpr std::size_t kPathBufferBytes = std::size_t{1} << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// An open path file. `failed` turns true at the first write the system
// refused and stays true; rows written after that are dropped. `regular`
// says the path names a regular file, which this run created or truncated;
// `removable` is that file's own name (the target, when the path is a
// symbolic link) and `device` and `inode` say which file it was, so that a
// partial file is removed, and nothing else.
struct PathFile {
  std::unique_ptr<std::FILE, FileCloser> stream;
  std::unique_ptr<char[]> buffer;
  std::size_t used = 0;
  bool failed = false;
  std::string path;
  std::string shown;  // the path as messages show it, when not as given
  bool regular = false;
  std::string removable;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  RowTexts texts;  // the row before's, for the next row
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

// A path file on standard output, named `shown` in messages. It is never
// removed: whatever stands behind standard output is the caller's.
PathFile standard_output_path_file(std::string shown, std::unique_ptr<char[]> buffer);

void write_path_header(PathFile& file);

// Writes the row of one traced photon; false once any write has failed.
bool write_path_row(PathFile& file, const SourcePhoton& photon, const PhotonPath& path);

// Hands the buffered rows, then a block of whole rows formatted elsewhere,
// to the system; false once any write has failed.
bool write_path_block(PathFile& file, const char* rows, std::size_t size);

// Hands every buffered row to the system and closes the file; false when any
// write, the flush or the close failed.
bool close_path_file(PathFile& file);

// Closes a file that did not get all its rows and, when it is a regular file,
// removes it, so that no partial file passes for a whole one: the file
// itself, also when the path is a symbolic link to it (the link stays), and
// only while the name still holds that same file. Devices, pipes, terminals
// and whatever stands behind /dev/stdout or /proc/self/fd are left alone.
void discard_path_file(PathFile& file);

// A path file opened for reading, line by line, through a buffer as large as
// the writer's.
struct PathFileReader {
  std::unique_ptr<std::FILE, FileCloser> stream;
  std::unique_ptr<char[]> buffer;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool at_end = false;
  std::string long_line;  // a line that straddles two buffer fills
  std::uint64_t line_number = 0;
  bool line_too_long = false;  // line line_number is longer than kMaxRowBytes
  bool unended = false;        // line line_number, the last, has no line feed
};

std::optional<PathFileReader> open_path_reader(const std::string& path);

// A reader of an open stream, which it takes over (the fuzzer reads memory).
PathFileReader path_reader_of(std::FILE* stream);

// The next line without its line feed; nothing at the end of the file, and
// nothing with line_too_long set for a line longer than any row can be
// (kMaxRowBytes), which is never held whole. A last line without its line
// feed is a line too, with unended set (a hand-written table may end so; a
// path file that does was cut short). The view stays valid until the next
// call.
std::optional<std::string_view> next_line(PathFileReader& reader);

// True when the stream reported a read error (as opposed to the end).
bool read_failed(const PathFileReader& reader);

}  // namespace raylume
