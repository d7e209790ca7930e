#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/records.h"

namespace raylume {

// The path file's columns, in order: the one table that makes the header and
// that a row read back is checked against.
inline constexpr std::array<std::string_view, 20> kPathColumns = {
    "photon_id", "wavelength_nm", "emission_time_ns", "source_weight", "throughput", "status", "point_count",
    "path_length_m", "x0_m", "y0_m", "z0_m", "x1_m", "y1_m", "z1_m", "x2_m", "y2_m", "z2_m", "x3_m", "y3_m",
    "z3_m"};

namespace path_format_detail {

constexpr std::size_t header_length() {
  std::size_t length = 0;
  for (const std::string_view name : kPathColumns) length += name.size() + 1;  // a comma or the line feed
  return length;
}

constexpr std::array<char, header_length()> header_text() {
  std::array<char, header_length()> text{};
  std::size_t at = 0;
  for (const std::string_view name : kPathColumns) {
    for (const char c : name) text[at++] = c;
    text[at++] = ',';
  }
  text[at - 1] = '\n';
  return text;
}

inline constexpr std::array<char, header_length()> kHeaderText = header_text();

}  // namespace path_format_detail

// The first line of every path file: the column names, comma-separated, and a line feed.
inline constexpr std::string_view kPathHeader{path_format_detail::kHeaderText.data(),
                                              path_format_detail::kHeaderText.size()};

// Room for the longest possible row (a 20-digit id, 17 reals of at most 24
// characters, the longest status word, a 3-digit point count, 19 commas and a
// line feed: 468 bytes) and for the scratch the last real's writer may touch
// past its end. No line of a path file is longer.
inline constexpr std::size_t kMaxRowBytes = 512;

// The reals of a row: the four photon columns, the path length and the
// points' twelve coordinates.
inline constexpr std::size_t kRowRealCount = 17;

// The text of the value a real column held in the row written last. Rows
// repeat many values exactly: the wavelength, weight and throughput, the
// focal plane's height in every row, the x and y a point of a parallel beam
// keeps from the point before. An equal value (bit for bit, so never 0 for
// -0) is copied as its text rather than formatted again.
struct RealText {
  std::uint64_t bits = 0;
  std::uint8_t length = 0;  // 0: none yet
  std::array<char, 32> text{};
};

// One per stream of rows (a file, a thread's chunk), starting empty.
struct RowTexts {
  std::array<RealText, kRowRealCount> columns{};
};

// Writing: formats one row (ending in a line feed) at out, which must have
// room for kMaxRowBytes, and returns the end of what was written. Every real
// prints as printf's %.17g; the id and point count as plain integers.
char* format_path_row(char* out, const SourcePhoton& photon, const PhotonPath& path);

// The same with the throughput column given, for a tracer whose mirrors do
// not reflect everything: the share of the photon's light that arrived.
char* format_path_row(char* out, const SourcePhoton& photon, const PhotonPath& path, double throughput);

// The same, copying the texts of values repeated from the rows before (the
// same bytes, sooner), and keeping this row's for the next.
char* format_path_row(char* out, const SourcePhoton& photon, const PhotonPath& path, double throughput,
                      RowTexts& before);

// Reading: one row as the file holds it. The path's fields are those of the
// path record; "unknown" reads as kUnknownStatus. The photon's emission time
// and weight, and the throughput column, stand beside it.
struct PathRow {
  PhotonPath path;
  double emission_time_ns = 0.0;
  double source_weight = 0.0;
  double throughput = 0.0;
};

// The code a path file's "unknown" reads back as: any code above 9 prints so.
inline constexpr auto kUnknownStatus = static_cast<PathStatus>(255);

// Why a row could not be read.
struct RowError {
  std::string reason;
};

// Reads one row (without its line feed): the columns of kPathColumns, every
// real whole and finite as std::from_chars reads it, a status word and a
// point count from 1 to 4.
std::variant<PathRow, RowError> parse_path_row(std::string_view line);

// The same rules for a row that did not come from text (an array of rows):
// every real finite, a point count from 1 to 4, a status a word names.
// Nothing when parse_path_row could have read it.
std::optional<RowError> row_values_error(const PathRow& row);

// The status of a path-file word, "unknown" included; nothing for a word no
// file holds.
std::optional<PathStatus> status_from_word(std::string_view word);

// The last point the path reached: its focal-plane point when detected.
inline const Vec3& last_point(const PhotonPath& path) { return path.points[path.point_count - 1]; }

}  // namespace raylume
