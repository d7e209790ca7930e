#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "analysis/psf.h"

namespace raylume {

// A self-contained SVG: on the left the spot diagram (detected focal-plane
// points about their centroid, in millimetres, with the RMS and containment
// circles and a scale bar); on the right a side view (x against z) of the
// sampled paths, coloured by status, with a legend.
std::string psf_svg(std::string_view title, const PsfTally& tally, const std::optional<SpotStats>& spot);

}  // namespace raylume
