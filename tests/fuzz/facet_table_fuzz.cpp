// A facet table of arbitrary bytes, read for a design with every error on:
// never a crash or an unbounded wait; a refusal names the table and a line
// (or the design's place), in printable characters; an accepted table makes
// a dish whose facets cover no more than the primary's annulus, and photons
// traced through it meet the primary only on a facet, never as
// invalid_input.
#include <string>

#include "model/printable_text.h"
#include "model/sampling.h"
#include "model/units.h"
#include "tests/fuzz/fuzz_input.h"
#include "trace/design_file.h"
#include "trace/design_trace.h"
#include "trace/facet_table.h"

namespace {

constexpr std::string_view kDesign =
    "name = \"fuzz\"\n"
    "start_height_m = 990\n"
    "[primary]\nouter_radius_m = 50\ninner_radius_m = 0.5\nvertex_z_m = 0\n"
    "[primary.facets]\ndish = \"paraboloid\"\nfocal_length_m = 40\ntable = \"t.csv\"\n"
    "[primary.facet_errors]\nseed = 3\ntilt_sigma_deg = 0.1\nfocal_length_sigma_fraction = 0.01\n"
    "position_sigma_m = 0.01\nroughness_sigma_deg = 0.01\nroughness_wide_sigma_deg = 0.1\n"
    "roughness_wide_fraction = 0.1\n"
    "[focal_plane]\nz_m = 40\nradius_m = 20\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view table = raylume::fuzz::as_text(data, size);
  const raylume::FacetTableSource tables = [&](const std::string& path) {
    return raylume::read_facet_table_text(table, path);
  };
  const auto read = raylume::read_design_text(kDesign, "F", tables);
  if (const auto* error = std::get_if<raylume::DesignError>(&read)) {
    RAYLUME_FUZZ_CHECK(!error->unreadable);
    RAYLUME_FUZZ_CHECK(raylume::fuzz::names_a_line_of(error->message, "t.csv") || raylume::fuzz::names_a_line_of(error->message, "F"));
    RAYLUME_FUZZ_CHECK(raylume::fuzz::is_printable(error->message));
    return 0;
  }
  const raylume::Design& design = std::get<raylume::Design>(read);
  RAYLUME_FUZZ_CHECK(design.facets.has_value());
  const raylume::Dish& dish = design.facets->dish;
  const double annulus = raylume::kPi * (50.0 * 50.0 - 0.5 * 0.5);
  RAYLUME_FUZZ_CHECK(raylume::mirror_area_m2(dish) <= annulus * (1.0 + 1e-9));
  for (const double field_deg : {0.0, 3.0}) {
    const auto beam =
        raylume::parallel_beam(16, {field_deg * raylume::kDegreesToRadians, 0.0, design.start_height_m, 400.0}, 50.0);
    RAYLUME_FUZZ_CHECK(beam.has_value());
    for (std::uint64_t i = 0; i < beam->count; ++i) {
      const auto path = raylume::trace_design_photon(raylume::beam_photon(*beam, i), design);
      RAYLUME_FUZZ_CHECK(path.status != raylume::PathStatus::invalid_input);
      if (path.status == raylume::PathStatus::missed_primary || path.point_count < 2) continue;
      const raylume::Vec3& hit = path.points[1];
      bool on_a_facet = false;
      for (const raylume::FacetMirror& facet : dish.facets) {
        on_a_facet = on_a_facet || raylume::outline_contains(facet.outline, hit.x, hit.y);
      }
      RAYLUME_FUZZ_CHECK(on_a_facet);
    }
  }
  return 0;
}
