/*
 * Parses a CSV facet table into FacetRow values. Each line goes to TableReader::take. The first
 * line that is neither blank nor a comment is the header, which maps field positions to columns,
 * and each later line becomes one row. The first fault is latched with its name:line:column place,
 * and finish returns either the rows or that error. Two drivers feed the reader: one splits text
 * on line feeds, the other pulls lines from a file. Both refuse an overlong line before take and
 * stop at the first fault. facets_of_rows then fills a missing z from the dish and a missing aim
 * from its focus.
 */
#include "trace/facet_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "model/path_file.h"
#include "model/path_format.h"
#include "model/printable_text.h"
#include "model/ray.h"
#include "trace/facet_layout.h"

namespace raylume {
namespace {

// Keep the enumerators in the same order as kColumns: name_of and the values array in read_row
// index kColumns by this enum's value.
enum class Column : std::uint8_t { x, y, z, shape, size, focal_length, aim_x, aim_y, aim_z };

struct ColumnRule {
  Column column;
  std::string_view name;
  // A required column must be named in the header, and its field may not be empty in any row.
  bool required;
};

constexpr std::array<ColumnRule, 9> kColumns = {{
    {Column::x, "x_m", true},
    {Column::y, "y_m", true},
    {Column::z, "z_m", false},
    {Column::shape, "shape", true},
    {Column::size, "size_m", true},
    {Column::focal_length, "focal_length_m", true},
    {Column::aim_x, "aim_x_m", false},
    {Column::aim_y, "aim_y_m", false},
    {Column::aim_z, "aim_z_m", false},
}};

constexpr std::size_t kColumnCount = kColumns.size();

// A field of a line, with spaces and tabs around it dropped, and the column
// (from 1) where the field began.
struct Field {
  std::string_view text;
  std::size_t column = 1;
};

// Splits on every comma, with no quoting, so n commas give n + 1 fields and an empty line gives
// one empty field. Example: "  1, 2" gives "1" at column 3 and "2" at column 6.
std::vector<Field> fields_of(std::string_view line) {
  std::vector<Field> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    std::string_view text =
        line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    // An all-blank field is placed at its first character.
    const std::size_t column = start + 1 + (first == std::string_view::npos ? 0 : first);
    text = first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
    fields.push_back({text, column});
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// Reads a table line by line: the header first, then one facet a row, the
// first fault kept with its place.
class TableReader {
 public:
  explicit TableReader(std::string name) : name_(std::move(name)) {}

  bool failed() const { return error_.has_value(); }

  void fail(std::uint64_t line, std::optional<std::size_t> column, const std::string& message) {
    // Only the first fault is kept; later calls change nothing.
    if (error_) return;
    // Built up in steps: GCC 12 warns falsely on ":" + text.
    std::string place = printable(name_);
    place += ':';
    place += std::to_string(line);
    if (column) {
      place += ':';
      place += std::to_string(*column);
    }
    error_ = place + ": " + printable(message);
  }

  // One line of the table, without its line feed.
  void take(std::uint64_t line, std::string_view text) {
    // The +1 counts the line feed the caller stripped. Blank and comment lines count toward the
    // limit too.
    bytes_ += text.size() + 1;
    if (bytes_ > kMostFacetTableBytes) {
      fail(line, std::nullopt, "a facet table is at most " + std::to_string(kMostFacetTableBytes >> 20) + " MiB");
      return;
    }
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    const std::size_t first = text.find_first_not_of(" \t");
    // Blank lines and comments are skipped before the header as well as after it.
    if (first == std::string_view::npos || text[first] == '#') return;
    if (!header_read_) {
      read_header(line, text);
    } else {
      read_row(line, text);
    }
  }

  void too_long(std::uint64_t line) {
    fail(line, std::nullopt, "a line of a facet table is at most " + std::to_string(kMaxRowBytes) + " bytes");
  }

  FacetTable finish(std::uint64_t last_line) {
    if (!error_ && rows_.empty()) {
      fail(std::max<std::uint64_t>(last_line, 1), std::nullopt,
           header_read_ ? "the facet table has no facets" : "the facet table has no header");
    }
    if (error_) return FacetTableError{*error_};
    return std::move(rows_);
  }

 private:
  void read_header(std::uint64_t line, std::string_view text) {
    header_read_ = true;
    for (const Field& field : fields_of(text)) {
      const auto rule =
          std::find_if(kColumns.begin(), kColumns.end(), [&](const ColumnRule& r) { return r.name == field.text; });
      if (rule == kColumns.end()) {
        fail(line, field.column, "unknown column '" + std::string(field.text) + "'");
        // Reading stops at the first unknown or repeated name, so order_ holds only the columns
        // read before it.
        return;
      }
      if (std::find(order_.begin(), order_.end(), rule->column) != order_.end()) {
        fail(line, field.column, "column '" + std::string(field.text) + "' named twice");
        return;
      }
      order_.push_back(rule->column);
    }
    for (const ColumnRule& rule : kColumns) {
      // Each missing column calls fail, but only the first message is kept.
      if (rule.required && !has(rule.column))
        fail(line, std::nullopt, "missing column '" + std::string(rule.name) + "'");
    }
    const int aims = has(Column::aim_x) + has(Column::aim_y) + has(Column::aim_z);
    if (aims != 0 && aims != 3) fail(line, std::nullopt, "an aim point needs all of aim_x_m, aim_y_m and aim_z_m");
  }

  bool has(Column column) const { return std::find(order_.begin(), order_.end(), column) != order_.end(); }

  void read_row(std::uint64_t line, std::string_view text) {
    // Checked before parsing, so a table with kMostFacets + 1 rows fails on the extra row.
    if (rows_.size() == kMostFacets) {
      fail(line, std::nullopt, "a facet table holds at most " + std::to_string(kMostFacets) + " facets");
      return;
    }
    const std::vector<Field> fields = fields_of(text);
    if (fields.size() != order_.size()) {
      // One past the last character: where the missing field would begin.
      const std::size_t end = text.size() + 1;
      if (fields.size() < order_.size()) {
        // Example: header x_m,y_m,shape,size_m,focal_length_m and row "1,2,hexagon" give 3 fields,
        // so the message names size_m.
        fail(line, end, "the row ends before its '" + std::string(name_of(order_[fields.size()])) + "' field");
      } else {
        fail(line, fields[order_.size()].column,
             "a field beyond the header's " + std::to_string(order_.size()) + " columns");
      }
      return;
    }
    // Indexed by Column. An entry stays empty for a column the header omits or an optional field
    // left blank.
    std::array<std::optional<double>, kColumnCount> values{};
    FacetRow row;
    row.line = line;
    // Stops at the first bad field, so its fault is the one reported.
    for (std::size_t i = 0; i < fields.size() && !failed(); ++i) {
      const Column column = order_[i];
      if (column == Column::shape) {
        read_shape(line, fields[i], row.outline.shape);
      } else {
        values[static_cast<std::size_t>(column)] = read_number(line, fields[i], column);
      }
    }
    if (failed()) return;
    const auto value = [&](Column column) { return values[static_cast<std::size_t>(column)]; };
    // The header guaranteed these columns, and read_number fails on an empty required field, so
    // these optionals hold values here.
    row.outline.center_x_m = *value(Column::x);
    row.outline.center_y_m = *value(Column::y);
    row.outline.size_m = *value(Column::size);
    row.z_m = value(Column::z);
    row.focal_length_m = *value(Column::focal_length);
    // The header names all three aim columns or none, but a row may still leave one or two of them
    // blank.
    const int aims =
        value(Column::aim_x).has_value() + value(Column::aim_y).has_value() + value(Column::aim_z).has_value();
    if (aims == 3) row.aim_m = Vec3{*value(Column::aim_x), *value(Column::aim_y), *value(Column::aim_z)};
    if (aims != 0 && aims != 3) {
      fail(line, std::nullopt, "an aim point needs all of aim_x_m, aim_y_m and aim_z_m, or none");
      return;
    }
    rows_.push_back(row);
  }

  static std::string_view name_of(Column column) { return kColumns[static_cast<std::size_t>(column)].name; }

  void read_shape(std::uint64_t line, const Field& field, FacetShape& shape) {
    const auto word = std::find(kFacetShapeWords.begin(), kFacetShapeWords.end(), field.text);
    if (word == kFacetShapeWords.end()) {
      fail(line, field.column, "'shape' must be \"hexagon\" or \"round\", not '" + std::string(field.text) + "'");
      return;
    }
    // A word's index equals its enumerator, so kFacetShapeWords must stay in FacetShape's order.
    shape = static_cast<FacetShape>(word - kFacetShapeWords.begin());
  }

  std::optional<double> read_number(std::uint64_t line, const Field& field, Column column) {
    const std::string name(name_of(column));
    if (field.text.empty()) {
      if (kColumns[static_cast<std::size_t>(column)].required) fail(line, field.column, "'" + name + "' is empty");
      return std::nullopt;
    }
    double value = 0.0;
    const char* end = field.text.data() + field.text.size();
    const auto [stop, error] = std::from_chars(field.text.data(), end, value);
    // from_chars accepts "inf" and "nan", and overflow reports result_out_of_range. Both cases are
    // reported as "must be finite" before the general number check.
    if (error == std::errc::result_out_of_range || (error == std::errc{} && stop == end && !std::isfinite(value))) {
      fail(line, field.column, "'" + name + "' must be finite");
      return std::nullopt;
    }
    // Trailing text such as "1.5m" stops the parse early and is refused here.
    if (error != std::errc{} || stop != end) {
      fail(line, field.column, "'" + name + "' must be a number, not '" + std::string(field.text) + "'");
      return std::nullopt;
    }
    // Only sizes and focal lengths have a lower bound; coordinates and aim points may be zero or
    // negative.
    if ((column == Column::size || column == Column::focal_length) && !is_valid_length(value)) {
      fail(line, field.column, "'" + name + "' must exceed " + std::string(kToleranceText));
      return std::nullopt;
    }
    return value;
  }

  std::string name_;
  std::optional<std::string> error_;
  bool header_read_ = false;
  std::vector<Column> order_;
  std::vector<FacetRow> rows_;
  std::size_t bytes_ = 0;
};

}  // namespace

std::vector<Facet> facets_of_rows(const std::vector<FacetRow>& rows, const DishSurface& dish) {
  std::vector<Facet> facets;
  facets.reserve(rows.size());
  for (const FacetRow& row : rows) {
    const double x = row.outline.center_x_m;
    const double y = row.outline.center_y_m;
    // Without z_m, the centre sits on the dish surface at its distance from the axis.
    const Vec3 center{x, y, row.z_m.value_or(dish_height(dish, std::hypot(x, y)))};
    facets.push_back({row.outline, center, row.focal_length_m, row.aim_m.value_or(dish_focus(dish))});
  }
  return facets;
}

FacetTable read_facet_table_text(std::string_view text, const std::string& name) {
  TableReader reader(name);
  std::uint64_t line = 0;
  while (!text.empty() && !reader.failed()) {
    const std::size_t feed = text.find('\n');
    // For the last line without a feed, npos takes the rest of the text.
    const std::string_view part = text.substr(0, feed);
    ++line;
    // The limit excludes the line feed but includes any '\r', which take strips later.
    if (part.size() > kMaxRowBytes) {
      reader.too_long(line);
      break;
    }
    reader.take(line, part);
    // A final line feed empties the text, so no extra empty line is read.
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
  }
  return reader.finish(line);
}

FacetTable read_facet_table_file(const std::string& path) {
  // The unreadable flag separates a failed read from a fault in the table's content.
  const FacetTableError unreadable{"Cannot read " + printable(path), true};
  auto file = open_path_reader(path);
  if (!file) return unreadable;
  TableReader reader(path);
  while (!reader.failed()) {
    const auto line = next_line(*file);
    // Checked before the read failure, so an overlong line is reported with its place rather than
    // as unreadable.
    if (file->line_too_long) {
      reader.too_long(file->line_number);
      break;
    }
    if (read_failed(*file)) return unreadable;
    if (!line) break;
    reader.take(file->line_number, *line);
  }
  return reader.finish(file->line_number);
}

}  // namespace raylume
