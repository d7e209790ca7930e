#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "analysis/psf.h"
#include "analysis/psf_measures.h"

namespace raylume {

// The summary, in the tracers' style: counts, then the spot and the arrival
// times, or a line saying that no spot can be measured.
void write_psf_report(std::ostream& out, std::string_view paths_file, const PsfTally& tally,
                      const PsfMeasures& measures);

// The angle in degrees that a length in the focal plane subtends on the sky,
// for a focal length: atan(length / focal length).
double angle_on_sky_deg(double length_m, double focal_length_m);

}  // namespace raylume
