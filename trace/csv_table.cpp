/*
 * Reads and parses the numeric CSV tables a design names. read_csv_table loads the whole file
 * through read_regular_file, which refuses anything but a regular file and anything over
 * kMostTableBytes. It then hands the text to parse_csv_table. That function checks the header
 * against the expected columns and turns each later line into one row of finite doubles, keeping
 * each row's file line for messages. A fault comes back as a CsvError whose unreadable flag is set
 * only when the file could not be opened or read.
 */
#include "trace/csv_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "model/printable_text.h"
#include "model/read_text.h"

namespace raylume {
namespace {

// Builds the "FILE:LINE: " prefix that every parse message starts with.
std::string place(const std::string& shown, std::uint64_t line) { return shown + ":" + std::to_string(line) + ": "; }

// The whole file, when it is a regular file no larger than the limit.
std::variant<std::string, CsvError> read_regular_file(const std::string& path, const std::string& shown) {
  const CsvError unreadable{"Cannot read " + shown, true};
#if defined(__unix__)
  // O_NONBLOCK keeps the open itself from waiting on a FIFO with no writer; the fstat test below
  // then refuses anything that is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return unreadable;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return CsvError{"Cannot read " + shown + ": not a regular file", true};
  }
  // Once fdopen succeeds the FILE owns the descriptor and fclose closes it; only when fdopen fails
  // is the descriptor closed by hand.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), std::fclose);
  if (!file) {
    ::close(fd);
    return unreadable;
  }
#else
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return unreadable;
#endif
  auto text = read_text_up_to(file.get(), kMostTableBytes);
  if (!text) return unreadable;
  if (text->size() > kMostTableBytes) return CsvError{place(shown, 1) + "a table is at most 16 MiB; this one is larger"};
  return std::move(*text);
}

}  // namespace

std::variant<CsvTable, CsvError> parse_csv_table(std::string_view text, const std::string& shown,
                                                 std::initializer_list<std::string_view> columns) {
  // A byte-order mark, which some editors write, is no part of the header.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string header;
  // Joins the expected names with commas, for example "wavelength_nm,reflectivity", which the
  // first line must equal exactly.
  for (const std::string_view column : columns) header.append(header.empty() ? "" : ",").append(column);
  CsvTable table;
  std::uint64_t line_number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline runs to the end of the text. A final newline adds no empty
    // row: at then equals the text's size and the loop ends.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    // A CRLF line end leaves a carriage return, removed so that such files compare and parse the
    // same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line_number == 1) {
      if (line != header) return CsvError{place(shown, 1) + "the first line must be the header " + header};
      continue;
    }
    std::vector<double> row;
    std::size_t field_start = 0;
    for (std::size_t column = 0; column < columns.size(); ++column) {
      // The last field runs to the end of the line: a further comma makes it
      // no number.
      const std::size_t comma = column + 1 < columns.size() ? line.find(',', field_start) : line.size();
      // A missing comma before the last column means too few fields, so an empty line after the
      // header fails here when there are two columns or more.
      if (comma == std::string_view::npos) {
        return CsvError{place(shown, line_number) + "expected " + std::to_string(columns.size()) + " fields"};
      }
      const std::string_view field = line.substr(field_start, comma - field_start);
      double value = 0.0;
      const auto [ptr, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      // from_chars must consume the whole field and give a finite value. So " 1.5", "1.5x", "+1",
      // "inf" and "nan" are all refused, as is an empty field.
      if (field.empty() || error != std::errc{} || ptr != field.data() + field.size() || !std::isfinite(value)) {
        return CsvError{place(shown, line_number) + "bad " + std::string(columns.begin()[column]) + " " +
                        quoted(field)};
      }
      row.push_back(value);
      field_start = comma + 1;
    }
    table.rows.push_back(std::move(row));
    table.lines.push_back(line_number);
  }
  // Empty text has no header line at all. A header with no rows is reported at the line after the
  // last one read.
  if (line_number == 0) return CsvError{place(shown, 1) + "the first line must be the header " + header};
  if (table.rows.empty()) return CsvError{place(shown, line_number + 1) + "the table has no rows"};
  return table;
}

std::variant<CsvTable, CsvError> read_csv_table(const std::string& path, const std::string& shown,
                                                std::initializer_list<std::string_view> columns) {
  auto text = read_regular_file(path, shown);
  if (auto* error = std::get_if<CsvError>(&text)) return std::move(*error);
  return parse_csv_table(std::get<std::string>(text), shown, columns);
}

// An absolute name is kept as given. A relative one is joined to the design file's folder, so
// "r.csv" named in "designs/lst.toml" becomes "designs/r.csv".
std::string path_beside(const std::string& design_path, const std::string& named) {
  const std::filesystem::path file(named);
  if (file.is_absolute()) return named;
  return (std::filesystem::path(design_path).parent_path() / file).string();
}

}  // namespace raylume
