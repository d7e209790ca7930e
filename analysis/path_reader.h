#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/path_file.h"
#include "model/records.h"

namespace raylume {

// One row of a path file, as read back.
struct PathRow {
  std::uint64_t photon_id = 0;
  double wavelength_nm = 0.0;
  double emission_time_ns = 0.0;
  double source_weight = 0.0;
  double throughput = 0.0;
  PathStatus status = PathStatus::invalid_input;
  bool status_known = true;  // false for the word "unknown"
  std::array<Vec3, 4> points{};
  std::uint8_t point_count = 1;
  double path_length_m = 0.0;
};

// Why a row could not be read.
struct RowError {
  std::string reason;
};

// Reads one row (without its line feed): 20 comma-separated columns, every
// real whole and finite as std::from_chars reads it, a known status word and a
// point count from 1 to 4.
std::variant<PathRow, RowError> parse_path_row(std::string_view line);

// The status code of a path-file word; nothing for a word no file holds.
std::optional<PathStatus> status_from_word(std::string_view word);

// The last point the path reached: its focal-plane point when detected.
inline const Vec3& last_point(const PathRow& row) { return row.points[row.point_count - 1]; }

// No line of a path file is longer than its longest row; a longer one is no
// row, and reading stops there rather than holding it whole.
inline constexpr std::size_t kMaxLineBytes = kMaxRowBytes;

// A path file opened for reading, line by line, through a large buffer.
struct PathFileReader {
  std::unique_ptr<std::FILE, FileCloser> stream;
  std::unique_ptr<char[]> buffer;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool at_end = false;
  std::string long_line;  // a line that straddles two buffer fills
  std::uint64_t line_number = 0;
  bool line_too_long = false;  // line line_number is longer than kMaxLineBytes
};

std::optional<PathFileReader> open_path_reader(const std::string& path);

// A reader of an open stream, which it takes over (the fuzzer reads memory).
PathFileReader path_reader_of(std::FILE* stream);

// The next line without its line feed; nothing at the end of the file, and
// nothing with line_too_long set for a line longer than kMaxLineBytes. The
// view stays valid until the next call.
std::optional<std::string_view> next_line(PathFileReader& reader);

// True when the stream reported a read error (as opposed to the end).
bool read_failed(const PathFileReader& reader);

}  // namespace raylume
