// The design-file reader on arbitrary text: never a crash; a refusal always
// names the file, a line and a column, in printable characters (or, for a
// segmented primary, its facet table and a line, or that the table cannot be
// read); an accepted design prints as a design file that reads back to the
// same text, starts its beam above its vertex, and traces a few photons of
// its beam to statuses other than invalid_input. A facet table is never read
// from the disk: a design that names one gets seven facets, or, named with
// a name ending in "x", a table that cannot be read.
#include <string>

#include "model/printable_text.h"
#include "model/sampling.h"
#include "trace/design_file.h"
#include "trace/design_trace.h"
#include "trace/facet_table.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool names_a_place(const std::string& message) {
  // "F:LINE:COLUMN: ..."
  std::size_t at = 2;
  if (message.rfind("F:", 0) != 0) return false;
  for (int part = 0; part < 2; ++part) {
    const std::size_t colon = message.find(':', at);
    if (colon == std::string::npos || colon == at) return false;
    for (std::size_t i = at; i < colon; ++i) {
      if (message[i] < '0' || message[i] > '9') return false;
    }
    at = colon + 1;
  }
  return true;
}

constexpr std::string_view kSevenFacets =
    "x_m,y_m,shape,size_m,focal_length_m,aim_x_m,aim_y_m,aim_z_m\n"
    "0,0,round,0.98,8,,,\n1,0,hexagon,0.98,8,,,\n0.5,0.866,round,0.98,8.1,,,\n-0.5,0.866,round,0.98,8,,,\n"
    "-1,0,hexagon,0.9,8,,,\n-0.5,-0.866,round,0.98,8,,,\n0.5,-0.866,round,0.98,8,0.05,0,8\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string table;
  const raylume::FacetTableSource tables = [&](const std::string& path) -> raylume::FacetTable {
    table = raylume::printable(path);
    if (!path.empty() && path.back() == 'x') return raylume::FacetTableError{"Cannot read " + table, true};
    return raylume::read_facet_table_text(kSevenFacets, path);
  };
  const auto read = raylume::read_design_text(raylume::fuzz::as_text(data, size), "F", tables);
  if (const auto* error = std::get_if<raylume::DesignError>(&read)) {
    RAYLUME_FUZZ_CHECK(names_a_place(error->message) || raylume::fuzz::names_a_line_of(error->message, table) ||
                       (error->unreadable && error->message == "Cannot read " + table));
    RAYLUME_FUZZ_CHECK(raylume::fuzz::is_printable(error->message));
    return 0;
  }
  const raylume::Design& design = std::get<raylume::Design>(read);
  RAYLUME_FUZZ_CHECK(design.start_height_m > design.primary.vertex_z_m);
  const std::string printed = raylume::design_file_text(design);
  const auto again = raylume::read_design_text(printed, "F", tables);
  RAYLUME_FUZZ_CHECK(std::holds_alternative<raylume::Design>(again));
  RAYLUME_FUZZ_CHECK(raylume::design_file_text(std::get<raylume::Design>(again)) == printed);
  const auto beam = raylume::parallel_beam(16, {0.0, 0.0, design.start_height_m, 400.0}, design.primary.outer_radius_m);
  RAYLUME_FUZZ_CHECK(beam.has_value());
  for (std::uint64_t i = 0; i < beam->count; ++i) {
    const auto path = raylume::trace_design_photon(raylume::beam_photon(*beam, i), design);
    RAYLUME_FUZZ_CHECK(path.status != raylume::PathStatus::invalid_input);
  }
  return 0;
}
