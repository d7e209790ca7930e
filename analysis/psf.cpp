#include "analysis/psf.h"

#include <algorithm>
#include <cmath>

namespace raylume {

void tally_row(PsfTally& tally, const PathRow& row) {
  ++tally.photons;
  count_status(tally.counts, row.path.status);
  tally.total_weight += row.source_weight;
  if (is_detected(row.path.status)) {
    tally.detected_weight += row.source_weight;
    tally.spot_x_m.push_back(last_point(row.path).x);
    tally.spot_y_m.push_back(last_point(row.path).y);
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

namespace {

// The binary exponent e of the largest magnitude among the points: every
// coordinate divided by 2^e lies within [-1, 1], so the sums below cannot
// overflow however large the coordinates are. Scaling by a power of two is
// exact, so wherever the plain sums would not have overflowed, the results
// are the same to the last bit.
int spot_exponent(const PsfTally& tally) {
  double largest = 0.0;
  for (std::size_t i = 0; i < tally.spot_x_m.size(); ++i) {
    largest = std::max({largest, std::fabs(tally.spot_x_m[i]), std::fabs(tally.spot_y_m[i])});
  }
  int exponent = 0;
  std::frexp(largest, &exponent);
  return exponent;
}

}  // namespace

std::optional<SpotStats> measure_spot(const PsfTally& tally, double fraction) {
  const std::size_t n = tally.spot_x_m.size();
  if (n == 0) return std::nullopt;
  const int e = spot_exponent(tally);
  const auto scaled_x = [&](std::size_t i) { return std::ldexp(tally.spot_x_m[i], -e); };
  const auto scaled_y = [&](std::size_t i) { return std::ldexp(tally.spot_y_m[i], -e); };

  double sum_x = 0.0;
  double sum_y = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sum_x += scaled_x(i);
    sum_y += scaled_y(i);
  }
  const double centroid_x = sum_x / static_cast<double>(n);
  const double centroid_y = sum_y / static_cast<double>(n);

  std::vector<double> distances(n);
  double sum_squares = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = scaled_x(i) - centroid_x;
    const double dy = scaled_y(i) - centroid_y;
    sum_squares += dx * dx + dy * dy;
    distances[i] = std::hypot(dx, dy);
  }
  SpotStats stats;
  stats.fraction = fraction;
  stats.centroid_x_m = std::ldexp(centroid_x, e);
  stats.centroid_y_m = std::ldexp(centroid_y, e);
  stats.rms_radius_m = std::ldexp(std::sqrt(sum_squares / static_cast<double>(n)), e);
  stats.containment_radius_m = std::ldexp(*containment_radius(distances, fraction), e);
  return stats;
}

bool spot_is_finite(const SpotStats& spot) {
  return std::isfinite(spot.centroid_x_m) && std::isfinite(spot.centroid_y_m) && std::isfinite(spot.rms_radius_m) &&
         std::isfinite(spot.containment_radius_m) && std::isfinite(2.0 * spot.containment_radius_m);
}

}  // namespace raylume
