#include "analysis/psf.h"

#include <algorithm>
#include <cmath>

namespace raylume {

void tally_row(PsfTally& tally, const PathRow& row) {
  ++tally.photons;
  if (row.status_known) {
    ++tally.by_status[static_cast<std::size_t>(row.status)];
  } else {
    ++tally.unknown;
  }
  tally.total_weight += row.source_weight;
  if (row.status_known && is_detected(row.status)) {
    tally.detected_weight += row.source_weight;
    tally.spot_x_m.push_back(last_point(row).x);
    tally.spot_y_m.push_back(last_point(row).y);
  }
  // Keep every stride-th row; when twice the wanted number is reached, keep
  // every other one and double the stride, so the sample stays even over the
  // whole file without knowing its length in advance.
  if ((tally.photons - 1) % tally.sample_stride != 0) return;
  tally.sample.push_back(row);
  if (tally.sample.size() == 2 * kSampledPaths) {
    for (std::size_t i = 0; i < kSampledPaths; ++i) tally.sample[i] = tally.sample[2 * i];
    tally.sample.resize(kSampledPaths);
    tally.sample_stride *= 2;
  }
}

std::optional<double> containment_radius(std::vector<double>& distances, double fraction) {
  if (distances.empty()) return std::nullopt;
  const auto n = static_cast<double>(distances.size());
  // The count is rounded up, with a hair of slack so that, say, 0.7 * 10
  // asks for 7 points and not 8.
  const double wanted = std::ceil(fraction * n * (1.0 - 1e-12));
  const auto k = static_cast<std::size_t>(std::clamp(wanted, 1.0, n));
  std::nth_element(distances.begin(), distances.begin() + static_cast<std::ptrdiff_t>(k - 1), distances.end());
  return distances[k - 1];
}

std::optional<SpotStats> measure_spot(const PsfTally& tally, double fraction) {
  const std::size_t n = tally.spot_x_m.size();
  if (n == 0) return std::nullopt;
  SpotStats stats;
  stats.fraction = fraction;
  double sum_x = 0.0;
  double sum_y = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sum_x += tally.spot_x_m[i];
    sum_y += tally.spot_y_m[i];
  }
  stats.centroid_x_m = sum_x / static_cast<double>(n);
  stats.centroid_y_m = sum_y / static_cast<double>(n);

  std::vector<double> distances(n);
  double sum_squares = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = tally.spot_x_m[i] - stats.centroid_x_m;
    const double dy = tally.spot_y_m[i] - stats.centroid_y_m;
    sum_squares += dx * dx + dy * dy;
    distances[i] = std::hypot(dx, dy);
  }
  stats.rms_radius_m = std::sqrt(sum_squares / static_cast<double>(n));
  stats.containment_radius_m = *containment_radius(distances, fraction);
  return stats;
}

}  // namespace raylume
