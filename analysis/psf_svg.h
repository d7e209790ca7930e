#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "analysis/psf.h"
#include "analysis/psf_report.h"

namespace raylume {

// A self-contained SVG under the caption: the spot diagram (detected
// focal-plane points about their centroid, in millimetres, with the RMS and
// containment circles and a scale bar; a spot below 1 um said as such; points
// beyond the frame counted at its edge); a side view (x against z) of the
// sampled paths, coloured by status, with a legend; the arrival times as a
// histogram with the shortest window; and the encircled-energy curve.
std::string psf_svg(std::string_view caption, const PsfTally& tally, const PsfMeasures& measures);

}  // namespace raylume
