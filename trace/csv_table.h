#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace raylume {

// A table of numbers a design refers to (a spectrum, a reflectivity curve):
// a CSV file whose first line names its columns exactly, then one row of
// finite numbers per line.
struct CsvTable {
  std::vector<std::vector<double>> rows;
  std::vector<std::uint64_t> lines;  // the file's line of each row, for messages
};

// Why a table was refused: "FILE:LINE: what is wrong" (exit code 2), or
// "Cannot read FILE" (exit code 1).
struct CsvError {
  std::string message;
  bool unreadable = false;
};

// A table file is at most this large.
inline constexpr std::size_t kMostTableBytes = std::size_t{16} << 20;

// Reads the table at path, named `shown` in messages. Only a regular file is
// read (a FIFO or a device could keep the run waiting, or never end); every
// field must be a whole finite number as std::from_chars reads it; at least
// one row.
std::variant<CsvTable, CsvError> read_csv_table(const std::string& path, const std::string& shown,
                                                std::initializer_list<std::string_view> columns);

// The same from text.
std::variant<CsvTable, CsvError> parse_csv_table(std::string_view text, const std::string& shown,
                                                 std::initializer_list<std::string_view> columns);

// A path named in a design, taken relative to the design file's folder.
std::string path_beside(const std::string& design_path, const std::string& named);

}  // namespace raylume
