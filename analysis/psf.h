#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/path_file.h"

namespace raylume {

// The spot the detected photons make in the focal plane, in metres.
struct SpotStats {
  double centroid_x_m = 0.0;
  double centroid_y_m = 0.0;
  double rms_radius_m = 0.0;
  double fraction = 0.8;
  double containment_radius_m = 0.0;  // the smallest radius about the centroid holding `fraction` of the points
};

// Everything gathered from one pass over a path file.
struct PsfTally {
  std::uint64_t photons = 0;
  StatusCounts counts;
  double detected_weight = 0.0;
  double total_weight = 0.0;
  std::vector<double> spot_x_m;  // focal-plane points of the detected photons, in file order
  std::vector<double> spot_y_m;
  // An even sample of whole paths for drawing: every `sample_stride`-th row.
  std::vector<PathRow> sample;
  std::uint64_t sample_stride = 1;
};

inline constexpr std::size_t kSampledPaths = 300;

void tally_row(PsfTally& tally, const PathRow& row);

// The smallest radius r such that at least ceil(fraction * n) of the
// distances are at most r; distances are reordered. Ties count together, and
// a fraction of 1 gives the largest distance. Nothing for no distances.
std::optional<double> containment_radius(std::vector<double>& distances, double fraction);

// Centroid, RMS radius about it and the containment radius of the spot;
// nothing when no photon was detected.
std::optional<SpotStats> measure_spot(const PsfTally& tally, double fraction);

// False when a figure of the spot (or the containment diameter) is beyond the
// largest double: the points lie too far apart to be measured.
bool spot_is_finite(const SpotStats& spot);

}  // namespace raylume
