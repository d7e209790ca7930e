#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "analysis/psf.h"

namespace raylume {

// What one pass over a path file measured.
struct PsfMeasures {
  std::optional<SpotStats> spot;
  std::optional<ArrivalStats> arrivals;
  double fraction = 0.8;
  std::optional<double> focal_length_m;  // given: the spot's sizes as angles on the sky too
};

// The summary, in the tracers' style: counts, then the spot and the arrival
// times, or a line saying that no spot can be measured.
void write_psf_report(std::ostream& out, std::string_view paths_file, const PsfTally& tally,
                      const PsfMeasures& measures);

// The angle in degrees that a length in the focal plane subtends on the sky,
// for a focal length: atan(length / focal length).
double angle_on_sky_deg(double length_m, double focal_length_m);

}  // namespace raylume
