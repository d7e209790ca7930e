/*
 * Reads path files line by line through a fixed buffer and parses each line into a PathRow, or
 * into a RowError that names the column and quotes the field. open_path_reader or path_reader_of
 * builds the reader. next_line is then called repeatedly, and each view it returns lasts only
 * until the next call. parse_path_row turns a view into a row. Once a line exceeds kMaxLineBytes,
 * line_too_long stays set and every later next_line returns nothing. read_failed tells a read
 * error apart from the end.
 */
#include "analysis/path_reader.h"

#include "analysis/printable_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace raylume {
namespace {

// The row's column order; real_error takes its column name from this array by index.
constexpr std::array<std::string_view, 20> kColumns = {
    "photon_id", "wavelength_nm", "emission_time_ns", "source_weight", "throughput", "status", "point_count",
    "path_length_m", "x0_m", "y0_m", "z0_m", "x1_m", "y1_m", "z1_m", "x2_m", "y2_m", "z2_m", "x3_m", "y3_m",
    "z3_m"};

template <class T>
bool read_whole(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring the parse to reach the field's end rejects trailing text such as "1.5x".
  return error == std::errc{} && end == text.data() + text.size();
}

std::string quoted(std::string_view text) {
  // Fields in messages are cut to 40 bytes and passed through printable; a trailing "..." marks a
  // cut.
  constexpr std::size_t kShown = 40;
  std::string out(1, '\'');
  out.append(printable(text.substr(0, kShown)));
  out.append(text.size() > kShown ? "...'" : "'");
  return out;
}

enum class RealRead { ok, malformed, not_finite };

RealRead read_real(std::string_view text, double& value) {
  if (text.empty() || !read_whole(text, value)) return RealRead::malformed;
  // std::from_chars accepts "inf" and "nan", so finiteness is checked separately and gets its own
  // message.
  return std::isfinite(value) ? RealRead::ok : RealRead::not_finite;
}

std::optional<RowError> real_error(RealRead read, std::size_t column, std::string_view field) {
  if (read == RealRead::ok) return std::nullopt;
  const char* what = read == RealRead::not_finite ? "non-finite " : "bad ";
  return RowError{what + std::string(kColumns[column]) + " " + quoted(field)};
}


}  // namespace

std::optional<PathStatus> status_from_word(std::string_view word) {
  for (std::size_t code = 0; code < kStatusCount; ++code) {
    const auto status = static_cast<PathStatus>(code);
    if (status_word(status) == word) return status;
  }
  return std::nullopt;
}

std::variant<PathRow, RowError> parse_path_row(std::string_view line) {
  std::array<std::string_view, kColumns.size()> fields;
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    const std::size_t comma = line.find(',', start);
    // Counting continues past 20 fields so the error reports the real count, though only the first
    // 20 are stored. The last field, with comma at npos, takes the rest of the line.
    if (count < fields.size()) fields[count] = line.substr(start, comma - start);
    ++count;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (count != fields.size()) {
    return RowError{"expected 20 columns, found " + std::to_string(count)};
  }

  PathRow row;
  if (!read_whole(fields[0], row.photon_id)) return RowError{"bad photon_id " + quoted(fields[0])};
  const std::array<double*, 4> leading = {&row.wavelength_nm, &row.emission_time_ns, &row.source_weight,
                                          &row.throughput};
  for (std::size_t column = 1; column <= 4; ++column) {
    if (auto error = real_error(read_real(fields[column], *leading[column - 1]), column, fields[column])) {
      return *error;
    }
  }
  if (fields[5] == "unknown") {
    // For "unknown" the status keeps its default, invalid_input; only status_known marks the
    // difference.
    row.status_known = false;
  } else if (const auto status = status_from_word(fields[5])) {
    row.status = *status;
  } else {
    return RowError{"unknown status " + quoted(fields[5])};
  }
  unsigned point_count = 0;
  if (!read_whole(fields[6], point_count) || point_count < 1 || point_count > 4) {
    return RowError{"point_count must be 1 to 4, not " + quoted(fields[6])};
  }
  row.point_count = static_cast<std::uint8_t>(point_count);
  if (auto error = real_error(read_real(fields[7], row.path_length_m), 7, fields[7])) return *error;
  // All four points are read whatever point_count says, so every coordinate column must hold a
  // finite real.
  for (std::size_t k = 0; k < 4; ++k) {
    double* coordinates[3] = {&row.points[k].x, &row.points[k].y, &row.points[k].z};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const std::size_t column = 8 + 3 * k + axis;
      if (auto error = real_error(read_real(fields[column], *coordinates[axis]), column, fields[column])) {
        return *error;
      }
    }
  }
  return row;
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
      // The limit covers the part carried over from earlier fills plus this piece, so a line split
      // across fills is measured whole.
      if (reader.long_line.size() + length > kMaxLineBytes) {
        reader.line_too_long = true;
        return std::nullopt;
      }
      // A line found wholly in the buffer is returned as a view into it, with no copy; the next
      // refill overwrites it.
      if (reader.long_line.empty()) return std::string_view(start, length);
      reader.long_line.append(start, length);
      return std::string_view(reader.long_line);
    }
    // With no line feed left, the buffer's tail is carried in long_line and the buffer is refilled
    // from its start.
    if (reader.long_line.size() + available > kMaxLineBytes) {
      ++reader.line_number;
      reader.line_too_long = true;
      return std::nullopt;
    }
    reader.long_line.append(start, available);
    reader.begin = reader.end = 0;
    if (reader.at_end) break;
    reader.end = std::fread(reader.buffer.get(), 1, kPathBufferBytes, reader.stream.get());
    // A short read, at the end or on an error, sets at_end, so the loop stops after consuming what
    // was read instead of calling fread again.
    if (reader.end < kPathBufferBytes) reader.at_end = true;
  }
  // A last line without its line feed still counts as a line.
  if (reader.long_line.empty()) return std::nullopt;
  ++reader.line_number;
  return std::string_view(reader.long_line);
}

bool read_failed(const PathFileReader& reader) { return std::ferror(reader.stream.get()) != 0; }

}  // namespace raylume
