#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "analysis/psf.h"
#include "analysis/psf_report.h"

namespace raylume {

// The detected photons' focal-plane points that the JSON carries, at most:
// enough for a spot sheet's picture, a small part of any document.
inline constexpr std::size_t kJsonSpotPoints = 1500;

// Everything raylume_psf measured in a path file, as one JSON object: the
// counts by status, weights, the spot and its frame, the arrival times, the
// sizes on the sky when a focal length is given, the wavelengths and an even
// sample of the spot's points (the README lists every key). Measures another
// program adds come in as new keys of their own; `version` changes only when
// a key's meaning does.
std::string psf_json(std::string_view paths_file, const PsfTally& tally, const PsfMeasures& measures);

}  // namespace raylume
