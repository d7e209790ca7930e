/*
 * Turns a finished run's TraceReport into a few lines of text for a person and into one JSON
 * object for tools, both read from the same fields. With a spectrum set, each names its shortest
 * and longest wavelength; without one, each uses the single wavelength, which the JSON gives as
 * both min and max. Both dereference report.beam, so it must point to a live DesignBeam whenever
 * either is called.
 */
#include "trace/trace_report.h"

#include <vector>

#include "model/json.h"
#include "model/path_run.h"
#include "model/printable_text.h"

namespace raylume {
namespace {

// The layout's version: a reader may rely on every key it knows keeping its
// meaning while this stays the same.
constexpr std::uint64_t kJsonVersion = 1;

// Any start other than filled is written as "axis"; these words are the values readers find under
// beam.start.
std::string_view start_word(BeamStart start) { return start == BeamStart::filled ? "filled" : "axis"; }

std::string optional_number(const std::optional<double>& value) {
  // A missing value becomes the JSON null literal rather than a dropped key, so the key is present
  // in every document.
  return value ? json_number(*value) : std::string(kJsonNull);
}

}  // namespace

void write_trace_summary(std::ostream& out, const TraceReport& report) {
  out << printable(report.design_name) << ": " << report.photons << ' ';
  if (report.spectrum != nullptr) {
    // front and back are read as the shortest and longest wavelengths, as set_up_trace reads them;
    // the spectrum must hold at least one.
    out << "photons of " << report.spectrum->wavelength_nm.front() << " to " << report.spectrum->wavelength_nm.back()
        << " nm traced (" << printable(report.spectrum->source) << ")\n";
  } else {
    out << report.wavelength_nm << "-nm photons traced\n";
  }
  // report.beam is dereferenced without a check, so it must be set.
  out << "  beam: " << report.beam->area_m2 << " m2 across ("
      << (report.beam_start == BeamStart::filled ? "filling the primary" : "on the axis") << ")\n";
  if (const auto& facets = report.facets) {
    out << "  facets: " << facets->count << ", mirror area " << facets->mirror_area_m2 << " m2, fill factor "
        << facets->fill_factor << '\n';
  }
  // The detected line gets both the detected count and the total, so it can set one against the
  // other.
  write_detected_line(out, count_of(report.counts, PathStatus::detected), report.photons);
  write_status_lines(out, report.counts);
  write_paths_line(out, report.paths);
}

std::string trace_json(const TraceReport& report) {
  const DesignBeam& beam = *report.beam;
  std::string wavelength;
  if (report.spectrum != nullptr) {
    wavelength = json_object({
        {"spectrum", json_string(report.spectrum->source)},
        {"min", json_number(report.spectrum->wavelength_nm.front())},
        {"max", json_number(report.spectrum->wavelength_nm.back())},
    });
  } else {
    // Without a spectrum both bounds are the one wavelength, e.g. 550 gives min 550 and max 550,
    // so a reader meets one shape either way.
    wavelength = json_object({{"min", json_number(report.wavelength_nm)}, {"max", json_number(report.wavelength_nm)}});
  }
  const std::uint64_t detected = count_of(report.counts, PathStatus::detected);
  // Stays the null literal when the design gives no chief-ray landing.
  std::string chief = std::string(kJsonNull);
  if (report.chief_ray_landing) {
    const Vec3& p = *report.chief_ray_landing;
    chief = json_object({{"x_m", json_number(p.x)}, {"y_m", json_number(p.y)}, {"z_m", json_number(p.z)}});
  }
  std::string facets = std::string(kJsonNull);
  if (report.facets) {
    // The count is a size_t; the cast sends it through the same unsigned 64-bit overload as
    // version and photons.
    facets = json_object({{"count", json_number(static_cast<std::uint64_t>(report.facets->count))},
                          {"mirror_area_m2", json_number(report.facets->mirror_area_m2)},
                          {"fill_factor", json_number(report.facets->fill_factor)}});
  }
  // detected_fraction is detected over photons as doubles, e.g. 750 detected of 1000 gives 0.75.
  const std::vector<JsonMember> members = {
      {"version", json_number(kJsonVersion)},
      {"design", json_string(report.design_name)},
      {"design_file", json_string(report.design_file)},
      {"paths_file", json_string(report.paths)},
      {"photons", json_number(report.photons)},
      {"wavelength_nm", wavelength},
      {"field_deg", json_object({{"x", json_number(report.field_x_deg)}, {"y", json_number(report.field_y_deg)}})},
      {"beam", json_object({
                   {"start", json_string(start_word(report.beam_start))},
                   {"area_m2", json_number(beam.area_m2)},
                   {"radius_m", json_number(beam.beam.radius)},
                   {"center_m", json_object({{"x", json_number(beam.center_x_m)}, {"y", json_number(beam.center_y_m)}})},
               })},
      {"status_counts", json_status_counts(report.counts)},
      {"detected_fraction", json_number(static_cast<double>(detected) / static_cast<double>(report.photons))},
      {"focal_plane_z_m", json_number(report.focal_plane_z_m)},
      {"paraxial_focal_length_m", optional_number(report.paraxial_focal_length_m)},
      {"chief_ray_landing_m", chief},
      {"facets", facets},
  };
  // The line feed ends the document's last line, whether it lands in a file or on standard output.
  return json_object(members) + '\n';
}

}  // namespace raylume
