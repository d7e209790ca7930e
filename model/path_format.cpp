/*
 * Formats path-file rows and reads them back. write_row fixes the column order once and takes the
 * real formatter as a parameter. The plain overload formats every real, while the RowTexts
 * overload reuses the text of an equal value from the row before or from the previous point's same
 * coordinate. parse_path_row splits a line on commas, checks the count against kPathColumns and
 * reads each field whole. row_values_error applies the same value rules to a row already in
 * memory.
 */
#include "model/path_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "model/printable_text.h"
#include "model/real_format.h"

namespace raylume {
namespace {

// Writing.

char* format_unsigned(char* out, std::uint64_t value) { return std::to_chars(out, out + 20, value).ptr; }

char* append(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The comma follows each real directly, so every field, the last included, ends in a comma that
// write_row later turns into the line feed.
char* format_real_field(char* out, double value) {
  out = format_real(out, value);
  *out = ',';
  return out + 1;
}

// echo_real_field copies the whole fixed-size text array, not only its length bytes, so the array
// must fit within the scratch that formatting a real may already write into.
static_assert(sizeof(RealText::text) <= kRealScratchBytes, "a copied text stays within the scratch a real may touch");

// A real and its comma: the text of an equal value in `column` (the row
// before) or in `also` (an earlier column of this row), or else formatted,
// and kept in `column` either way.
char* echo_real_field(char* out, double value, RealText& column, const RealText* also) {
  // Values match by bit pattern, not by ==, so 0.0 and -0.0 keep their own texts. A length of 0
  // marks a column that holds no text yet.
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const RealText* same = column.length != 0 && column.bits == bits ? &column
                         : also != nullptr && also->length != 0 && also->bits == bits ? also
                                                                                        : nullptr;
  if (same != nullptr) {
    const std::uint8_t length = same->length;
    std::memcpy(out, same->text.data(), same->text.size());  // within the row's scratch
    // When the match came from the earlier column, this column takes over that text so the next
    // row can echo it too.
    if (same != &column) {
      column.bits = bits;
      column.length = length;
      column.text = same->text;
    }
    // The comma is placed after the copy: bytes copied past length are then overwritten by the
    // comma and the fields that follow.
    out[length] = ',';
    return out + length + 1;
  }
  // With no match the real is formatted in place, and the array-sized bytes from its start are
  // kept, the first length of them being its text.
  char* end = format_real(out, value);
  column.bits = bits;
  column.length = static_cast<std::uint8_t>(end - out);
  std::memcpy(column.text.data(), out, column.text.size());
  *end = ',';
  return end + 1;
}

// The row's columns in order, each real written by real_field(out, value,
// column, column_before): `column` counts the reals from 0 (wavelength) to
// 16 (z3); `column_before` is the same coordinate of the point before, or
// -1 where there is none.
template <class RealField>
char* write_row(char* out, const SourcePhoton& photon, const PhotonPath& path, double throughput,
                RealField&& real_field) {
  out = format_unsigned(out, path.photon_id);
  *out++ = ',';
  out = real_field(out, path.wavelength_nm, 0, -1);
  out = real_field(out, photon.emission_time_ns, 1, -1);
  out = real_field(out, photon.source_weight, 2, -1);
  out = real_field(out, throughput, 3, -1);
  out = append(out, status_word(path.status));
  *out++ = ',';
  out = format_unsigned(out, path.point_count);
  *out++ = ',';
  out = real_field(out, path.path_length_m, 4, -1);
  // Every entry of path.points is written, not just point_count of them, so each row has the
  // column count parse_path_row expects.
  for (int i = 0; i < static_cast<int>(path.points.size()); ++i) {
    const Vec3& p = path.points[static_cast<std::size_t>(i)];
    const int first = 5 + 3 * i;
    // For point i = 2, x is column 11 and its before is column 8, point 1's x, so a coordinate
    // unchanged from the point before is echoed rather than formatted.
    const int before = i == 0 ? -1 : first - 3;
    out = real_field(out, p.x, first, before);
    out = real_field(out, p.y, first + 1, before < 0 ? -1 : before + 1);
    out = real_field(out, p.z, first + 2, before < 0 ? -1 : before + 2);
  }
  // The last field's trailing comma becomes the line feed.
  out[-1] = '\n';
  return out;
}

// Reading.

template <class T>
bool read_whole(std::string_view text, T& value) {
  // from_chars must succeed and consume every character, so trailing text fails, and so do a
  // leading plus sign or spaces, which from_chars does not take.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// Nothing when the column holds a whole, finite real; else why not.
std::optional<RowError> read_real(std::string_view text, std::size_t column, double& value) {
  // Empty text gets its own check. from_chars accepts inf and nan, which the next line refuses as
  // non-finite.
  if (text.empty() || !read_whole(text, value)) return RowError{"bad " + std::string(kPathColumns[column]) + " " + quoted(text)};
  if (!std::isfinite(value)) return RowError{"non-finite " + std::string(kPathColumns[column]) + " " + quoted(text)};
  return std::nullopt;
}

}  // namespace

char* format_path_row(char* out, const SourcePhoton& photon, const PhotonPath& path) {
  // Uses the throughput that the path's status implies.
  return format_path_row(out, photon, path, throughput(path.status));
}

char* format_path_row(char* out, const SourcePhoton& photon, const PhotonPath& path, double throughput,
                      RowTexts& before) {
  auto& columns = before.columns;
  // columns is captured by reference, so every field updates the RowTexts that the next row will
  // read from.
  return write_row(out, photon, path, throughput, [&columns](char* at, double value, int column, int column_before) {
    const RealText* also = column_before < 0 ? nullptr : &columns[static_cast<std::size_t>(column_before)];
    return echo_real_field(at, value, columns[static_cast<std::size_t>(column)], also);
  });
}

char* format_path_row(char* out, const SourcePhoton& photon, const PhotonPath& path, double throughput) {
  return write_row(out, photon, path, throughput,
                   [](char* at, double value, int, int) { return format_real_field(at, value); });
}

// The loop covers only codes below kStatusCount, so the word of kUnknownStatus is checked apart.
std::optional<PathStatus> status_from_word(std::string_view word) {
  for (std::size_t code = 0; code < kStatusCount; ++code) {
    const auto status = static_cast<PathStatus>(code);
    if (status_word(status) == word) return status;
  }
  if (word == status_word(kUnknownStatus)) return kUnknownStatus;
  return std::nullopt;
}

std::variant<PathRow, RowError> parse_path_row(std::string_view line) {
  std::array<std::string_view, kPathColumns.size()> fields;
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    // Fields past the array's size are still counted, so a line with too many columns reports its
    // true count. With no further comma, substr takes the rest of the line, so an empty line
    // counts one field.
    if (count < fields.size()) fields[count] = line.substr(start, comma - start);
    ++count;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (count != fields.size()) {
    return RowError{"expected " + std::to_string(fields.size()) + " columns, found " + std::to_string(count)};
  }

  PathRow row;
  PhotonPath& path = row.path;
  if (!read_whole(fields[0], path.photon_id)) return RowError{"bad photon_id " + quoted(fields[0])};
  // Columns 1 to 4 land here in order: wavelength, emission time, source weight, throughput.
  const std::array<double*, 4> leading = {&path.wavelength_nm, &row.emission_time_ns, &row.source_weight,
                                          &row.throughput};
  for (std::size_t column = 1; column <= 4; ++column) {
    if (auto error = read_real(fields[column], column, *leading[column - 1])) return *error;
  }
  const auto status = status_from_word(fields[5]);
  if (!status) return RowError{"unknown status " + quoted(fields[5])};
  path.status = *status;
  unsigned point_count = 0;
  // The count is read as unsigned before narrowing to std::uint8_t, so a value such as 260 is
  // refused instead of wrapping to 4.
  if (!read_whole(fields[6], point_count) || point_count < 1 || point_count > 4) {
    return RowError{"point_count must be 1 to 4, not " + quoted(fields[6])};
  }
  path.point_count = static_cast<std::uint8_t>(point_count);
  if (auto error = read_real(fields[7], 7, path.path_length_m)) return *error;
  // All four points are read whatever point_count says. Point k's axis sits in column 8 + 3k +
  // axis, so point 2's z is column 16.
  for (std::size_t k = 0; k < 4; ++k) {
    double* coordinates[3] = {&path.points[k].x, &path.points[k].y, &path.points[k].z};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const std::size_t column = 8 + 3 * k + axis;
      if (auto error = read_real(fields[column], column, *coordinates[axis])) return *error;
    }
  }
  return row;
}

std::optional<RowError> row_values_error(const PathRow& row) {
  const PhotonPath& path = row.path;
  const std::array<double, 5> leading = {path.wavelength_nm, row.emission_time_ns, row.source_weight, row.throughput,
                                         path.path_length_m};
  // Positions in kPathColumns of the five leading reals; columns 5 and 6 hold the status and
  // point_count, which are no reals.
  constexpr std::array<std::size_t, 5> kLeadingColumns = {1, 2, 3, 4, 7};
  for (std::size_t k = 0; k < leading.size(); ++k) {
    if (!std::isfinite(leading[k])) return RowError{"non-finite " + std::string(kPathColumns[kLeadingColumns[k]])};
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const std::array<double, 3> coordinates = {path.points[k].x, path.points[k].y, path.points[k].z};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      if (!std::isfinite(coordinates[axis])) return RowError{"non-finite " + std::string(kPathColumns[8 + 3 * k + axis])};
    }
  }
  const auto code = static_cast<std::size_t>(path.status);
  // A status is accepted below kStatusCount or when it equals kUnknownStatus.
  if (code >= kStatusCount && path.status != kUnknownStatus) {
    return RowError{"unknown status code " + std::to_string(code)};
  }
  if (path.point_count < 1 || path.point_count > 4) {
    return RowError{"point_count must be 1 to 4, not " + std::to_string(path.point_count)};
  }
  return std::nullopt;
}

}  // namespace raylume
