#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/vec3.h"
#include "trace/facet_layout.h"
#include "trace/facet_outline.h"

namespace raylume {

// A facet table: a CSV file, one facet a row, its columns named by a header
// line (in any order): x_m, y_m, shape, size_m and focal_length_m always;
// z_m and the aim point aim_x_m, aim_y_m, aim_z_m where wanted, a field left
// empty where not (the centre is then on the dish surface, the aim the
// dish's focus). Blank lines and lines beginning with '#' are skipped; no
// line is longer than kMaxRowBytes (512), the file is at most
// kMostFacetTableBytes, and it holds at most kMostFacets facets.
inline constexpr std::size_t kMostFacetTableBytes = std::size_t{32} << 20;

struct FacetRow {
  std::uint64_t line = 0;  // where the row stands in the table, from 1
  FacetOutline outline;
  std::optional<double> z_m;
  double focal_length_m = 0.0;
  std::optional<Vec3> aim_m;
};

// Why a table was refused: "NAME:LINE(:COLUMN): what is wrong", or "Cannot
// read NAME" when it could not be read.
struct FacetTableError {
  std::string message;
  bool unreadable = false;
};

using FacetTable = std::variant<std::vector<FacetRow>, FacetTableError>;

// Reads the rows, checking each field: a finite number, a size and a focal
// length above 1e-9, a known shape. Where the facets lie is the design's to
// check. `name` is the table's name in messages.
FacetTable read_facet_table_text(std::string_view text, const std::string& name);

// The same from the file at `path`, read line by line, never held whole.
// Opening a FIFO waits for a writer until a stop signal ends the wait; the
// caller looks at the signal.
FacetTable read_facet_table_file(const std::string& path);

// The rows as facets of the dish: a centre without z_m on the dish surface,
// aimed without an aim point at the dish's focus.
std::vector<Facet> facets_of_rows(const std::vector<FacetRow>& rows, const DishSurface& dish);

}  // namespace raylume
