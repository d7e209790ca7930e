#include "analysis/psf.h"

#include <algorithm>
#include <cmath>

#include "model/units.h"

namespace raylume {

bool tally_row(PsfTally& tally, const PathRow& row) {
  ++tally.photons;
  count_status(tally.counts, row.path.status);
  add(tally.total_weight, row.source_weight);
  if (is_detected(row.path.status)) {
    add(tally.detected_weight, row.source_weight);
    add(tally.collected_weight, row.source_weight * row.throughput);
    if (!append(tally.spot_x_m, last_point(row.path).x) || !append(tally.spot_y_m, last_point(row.path).y) ||
        !append(tally.arrival_ns, arrival_time_ns(row))) {
      return false;
    }
    if (const auto angle = incidence_angle_deg(row.path)) tally_incidence(tally.incidence, *angle);
  }
  tally.wavelength_min_nm = std::min(tally.wavelength_min_nm, row.path.wavelength_nm);
  tally.wavelength_max_nm = std::max(tally.wavelength_max_nm, row.path.wavelength_nm);
  // Keep every stride-th row; when twice the wanted number is reached, keep
  // every other one and double the stride, so the sample stays even over the
  // whole file without knowing its length in advance.
  if ((tally.photons - 1) % tally.sample_stride != 0) return true;
  tally.sample.push_back(row);
  if (tally.sample.size() == 2 * kSampledPaths) {
    for (std::size_t i = 0; i < kSampledPaths; ++i) tally.sample[i] = tally.sample[2 * i];
    tally.sample.resize(kSampledPaths);
    tally.sample_stride *= 2;
  }
  return true;
}

std::optional<double> collected_fraction(const PsfTally& tally) {
  const double total = value(tally.total_weight);
  if (!(total > 0.0)) return std::nullopt;
  return value(tally.collected_weight) / total;
}

double arrival_time_ns(const PathRow& row) {
  return row.emission_time_ns + row.path.path_length_m / kSpeedOfLight;
}

std::size_t count_for_fraction(std::size_t n, double fraction) {
  const auto total = static_cast<double>(n);
  const double wanted = std::ceil(fraction * total * (1.0 - 1e-12));
  return static_cast<std::size_t>(std::clamp(wanted, 1.0, total));
}

std::optional<double> containment_radius(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return std::nullopt;
  return sorted[count_for_fraction(sorted.size(), fraction) - 1];
}

namespace {

// The binary exponent e of the largest magnitude among the values: each
// value divided by 2^e lies within [-1, 1], so the sums below cannot overflow
// however large the values are. Scaling by a power of two is exact, so
// wherever the plain sums would not have overflowed, the results are the same
// to the last bit.
int scale_exponent(const RealColumn& a, const RealColumn& b = {}) {
  double largest = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(a[i]));
  for (std::size_t i = 0; i < b.size(); ++i) largest = std::max(largest, std::fabs(b[i]));
  int exponent = 0;
  std::frexp(largest, &exponent);
  return exponent;
}

}  // namespace

std::optional<SpotDistances> measure_spot_distances(const PsfTally& tally, double fraction) {
  const std::size_t n = tally.spot_x_m.size();
  if (n == 0) return std::nullopt;
  const int e = scale_exponent(tally.spot_x_m, tally.spot_y_m);
  const auto scaled_x = [&](std::size_t i) { return std::ldexp(tally.spot_x_m[i], -e); };
  const auto scaled_y = [&](std::size_t i) { return std::ldexp(tally.spot_y_m[i], -e); };

  // Every point is taken relative to the first: the offsets of nearby points
  // are exact, and their compensated sums are the exact sums to a rounding,
  // so that points that coincide give their point and a radius of 0.
  const double x0 = scaled_x(0);
  const double y0 = scaled_y(0);
  PreciseSum sum_x;
  PreciseSum sum_y;
  for (std::size_t i = 0; i < n; ++i) {
    add(sum_x, scaled_x(i) - x0);
    add(sum_y, scaled_y(i) - y0);
  }
  const double mean_x = value(sum_x) / static_cast<double>(n);
  const double mean_y = value(sum_y) / static_cast<double>(n);

  SpotDistances result;
  result.sorted_m.resize(n);
  PreciseSum sum_squares;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = (scaled_x(i) - x0) - mean_x;
    const double dy = (scaled_y(i) - y0) - mean_y;
    add(sum_squares, dx * dx + dy * dy);
    result.sorted_m[i] = std::hypot(dx, dy);
  }
  // Sorted while scaled: the order is the same, and only the figures read
  // from it are scaled back (a distance beyond a double becomes inf there).
  std::sort(result.sorted_m.begin(), result.sorted_m.end());
  SpotStats& stats = result.spot;
  stats.fraction = fraction;
  stats.centroid_x_m = std::ldexp(x0 + mean_x, e);
  stats.centroid_y_m = std::ldexp(y0 + mean_y, e);
  stats.rms_radius_m = std::ldexp(std::sqrt(value(sum_squares) / static_cast<double>(n)), e);
  stats.containment_radius_m = std::ldexp(*containment_radius(result.sorted_m, fraction), e);
  for (double& distance : result.sorted_m) distance = std::ldexp(distance, e);
  return result;
}

std::optional<SpotStats> measure_spot(const PsfTally& tally, double fraction) {
  const auto measured = measure_spot_distances(tally, fraction);
  if (!measured) return std::nullopt;
  return measured->spot;
}

bool spot_is_finite(const SpotStats& spot) {
  return std::isfinite(spot.centroid_x_m) && std::isfinite(spot.centroid_y_m) && std::isfinite(spot.rms_radius_m) &&
         std::isfinite(spot.containment_radius_m) && std::isfinite(2.0 * spot.containment_radius_m);
}

std::optional<Window> shortest_window(std::vector<double>& times, double fraction) {
  if (times.empty()) return std::nullopt;
  const std::size_t k = count_for_fraction(times.size(), fraction);
  std::sort(times.begin(), times.end());
  std::size_t start = 0;
  for (std::size_t i = 1; i + k - 1 < times.size(); ++i) {
    if (times[i + k - 1] - times[i] < times[start + k - 1] - times[start]) start = i;
  }
  return Window{times[start], times[start + k - 1] - times[start]};
}

std::optional<ArrivalStats> measure_arrivals(const PsfTally& tally, double fraction) {
  const std::size_t n = tally.arrival_ns.size();
  if (n == 0) return std::nullopt;
  const int e = scale_exponent(tally.arrival_ns);
  std::vector<double> scaled(n);  // sorted below, for the window
  for (std::size_t i = 0; i < n; ++i) scaled[i] = std::ldexp(tally.arrival_ns[i], -e);
  // As for the spot: relative to the first time, so that times that agree
  // to a rounding give a spread of that rounding, not one that grows with
  // their count.
  const double t0 = scaled[0];
  PreciseSum sum;
  for (const double t : scaled) add(sum, t - t0);
  const double mean = value(sum) / static_cast<double>(n);
  PreciseSum sum_squares;
  for (const double t : scaled) add(sum_squares, ((t - t0) - mean) * ((t - t0) - mean));
  ArrivalStats stats;
  stats.fraction = fraction;
  stats.mean_ns = std::ldexp(t0 + mean, e);
  stats.rms_ns = std::ldexp(std::sqrt(value(sum_squares) / static_cast<double>(n)), e);
  const Window window = *shortest_window(scaled, fraction);
  stats.window_ns = std::ldexp(window.length, e);
  stats.window_start_ns = std::ldexp(window.start, e);
  return stats;
}

bool arrivals_are_finite(const ArrivalStats& arrivals) {
  return std::isfinite(arrivals.mean_ns) && std::isfinite(arrivals.rms_ns) && std::isfinite(arrivals.window_ns);
}

std::vector<CurvePoint> containment_curve(std::span<const double> sorted_distances_m, std::size_t most_points) {
  const std::size_t n = sorted_distances_m.size();
  std::vector<CurvePoint> curve;
  if (n == 0 || most_points < 2) return curve;
  const std::size_t points = std::min(n, most_points);
  for (std::size_t j = 0; j < points; ++j) {
    // Ranks 1 to n, evenly spaced, the first and the last always among them.
    const std::size_t k = points == 1 ? n : 1 + (j * (n - 1)) / (points - 1);
    curve.push_back({sorted_distances_m[k - 1], static_cast<double>(k) / static_cast<double>(n)});
  }
  return curve;
}

}  // namespace raylume
