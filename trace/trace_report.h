#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "model/records.h"
#include "model/vec3.h"
#include "trace/design.h"
#include "trace/design_beam.h"

namespace raylume {

// What a segmented primary is judged by first: how many facets, their
// area, and its share of the primary's annulus.
struct FacetSummary {
  std::size_t count = 0;
  double mirror_area_m2 = 0.0;
  double fill_factor = 0.0;
};

// What a raylume_trace run tells about itself: its summary in words, and the
// same with the design's first-order optics as a JSON document (--json),
// which tools read instead of the words.
struct TraceReport {
  std::string design_name;
  std::string design_file;
  std::uint64_t photons = 0;
  double wavelength_nm = 0.0;        // every photon's, without a spectrum
  const Spectrum* spectrum = nullptr;
  double field_x_deg = 0.0;
  double field_y_deg = 0.0;
  BeamStart beam_start = BeamStart::filled;
  const DesignBeam* beam = nullptr;
  double focal_plane_z_m = 0.0;
  std::optional<double> paraxial_focal_length_m;
  std::optional<Vec3> chief_ray_landing;
  std::optional<FacetSummary> facets;
  StatusCounts counts;
  std::string paths;
};

// "NAME: N W-nm photons traced" (or "N photons of A to B nm traced (SOURCE)"),
// the beam's area across, for a segmented primary its facets ("facets: N,
// mirror area A m2, fill factor F"), the detected line, a line for every other status
// that occurred, and the paths line.
void write_trace_summary(std::ostream& out, const TraceReport& report);

// The JSON document, ending in a line feed.
std::string trace_json(const TraceReport& report);

}  // namespace raylume
