/*
 * Works out the geometry a picture needs before anything is drawn: the spot's frame, the thinned
 * points inside it, the arrival histogram, the side view's bounds and the JSON's spot sample. Each
 * function depends only on its inputs. The frame's half-width is passed to framed_spot, and the
 * arrival stats' mean centres the histogram. Both the spot sampling functions use the same ceiling
 * stride, so "at most most points" holds the same way in each.
 */
#include "analysis/psf_picture.h"

#include <algorithm>
#include <cmath>

namespace raylume {

SpotFrame spot_frame(std::span<const double> sorted_distances_m, const SpotStats& spot) {
  const std::size_t n = sorted_distances_m.size();
  SpotFrame frame;
  frame.farthest_m = n == 0 ? 0.0 : sorted_distances_m.back();
  frame.point_like = frame.farthest_m < kSmallestSpotM;
  // The empty case is kept apart because there is no element to index. Otherwise this picks the
  // distance of the last point inside kFrameFraction of the sorted points.
  const double held_m = n == 0 ? 0.0 : sorted_distances_m[count_for_fraction(n, kFrameFraction) - 1];
  // Each factor leaves a margin around what it covers. With a containment radius of 1 mm, an RMS
  // of 0.6 mm and a 98% distance of 1.5 mm, this is max(1.3, 0.69, 1.62, 0.001) mm, which is 1.62
  // mm.
  frame.half_width_m = std::max(
      {1.3 * spot.containment_radius_m, 1.15 * spot.rms_radius_m, 1.08 * held_m, kSmallestSpotM});
  return frame;
}

FramedSpot framed_spot(const PsfTally& tally, const SpotStats& spot, double half_width_m, std::size_t most) {
  const std::size_t n = tally.spot_x_m.size();
  FramedSpot framed;
  // Ceiling division. For n = 0 it gives 0, and the max raises that to a stride of 1.
  framed.stride = std::max<std::size_t>(1, (n + most - 1) / most);
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = tally.spot_x_m[i] - spot.centroid_x_m;
    const double dy = tally.spot_y_m[i] - spot.centroid_y_m;
    // A point outside the square is counted against the edge it lies farthest past, judged by its
    // larger offset; on a tie it counts against the x sides. These points are counted whatever the
    // stride.
    if (std::fabs(dx) > half_width_m || std::fabs(dy) > half_width_m) {
      const std::size_t side = std::fabs(dx) >= std::fabs(dy) ? (dx > 0 ? 0 : 2) : (dy > 0 ? 1 : 3);
      ++framed.beyond[side];
      continue;
    }
    // The stride applies to the file index, not to the count of points inside the frame, so fewer
    // than `most` points may be kept.
    if (i % framed.stride != 0) continue;
    framed.dx_m.push_back(dx);
    framed.dy_m.push_back(dy);
  }
  return framed;
}

std::uint64_t count_beyond(const FramedSpot& framed) {
  return framed.beyond[0] + framed.beyond[1] + framed.beyond[2] + framed.beyond[3];
}

ArrivalHistogram arrival_histogram(const PsfTally& tally, const ArrivalStats& arrivals) {
  ArrivalHistogram histogram;
  const RealColumn& times = tally.arrival_ns;
  if (times.empty()) return histogram;
  double first = times[0];
  double last = times[0];
  for (std::size_t i = 1; i < times.size(); ++i) {
    first = std::min(first, times[i]);
    last = std::max(last, times[i]);
  }
  histogram.first_ns = first - arrivals.mean_ns;
  histogram.last_ns = last - arrivals.mean_ns;
  // Written as !(>) so that a NaN spread also takes the one-bar path.
  if (!(histogram.last_ns - histogram.first_ns > kNarrowestArrivalSpreadNs)) {
    histogram.one_bar = true;
    return histogram;
  }
  histogram.bin_width_ns = (histogram.last_ns - histogram.first_ns) / static_cast<double>(kArrivalBins);
  for (std::size_t i = 0; i < times.size(); ++i) {
    const double bin = (times[i] - arrivals.mean_ns - histogram.first_ns) / histogram.bin_width_ns;
    // The latest time lands at exactly kArrivalBins, and the clamp puts it in the last bin. For
    // example, a span of -2 to 2 ns gives a width of 0.1 ns, and +2 gives bin 40, clamped to 39.
    ++histogram.counts[static_cast<std::size_t>(std::clamp(bin, 0.0, kArrivalBins - 1.0))];
  }
  return histogram;
}

SideViewSpans side_view_spans(const std::vector<PathRow>& sample) {
  double x_lo = INFINITY, x_hi = -INFINITY, z_lo = INFINITY, z_hi = -INFINITY;
  for (const PathRow& row : sample) {
    // A path's first point is its origin. Only its x is spanned, further down, so the source's
    // height does not stretch z.
    const int first = row.path.point_count > 1 ? 1 : 0;
    for (int k = first; k < row.path.point_count; ++k) {
      const Vec3& p = row.path.points[k];
      if (!std::isfinite(p.x) || !std::isfinite(p.z)) continue;
      x_lo = std::min(x_lo, p.x);
      x_hi = std::max(x_hi, p.x);
      z_lo = std::min(z_lo, p.z);
      z_hi = std::max(z_hi, p.z);
    }
    if (std::isfinite(row.path.points[0].x)) {
      x_lo = std::min(x_lo, row.path.points[0].x);
      x_hi = std::max(x_hi, row.path.points[0].x);
    }
  }
  // No span (one point, or none): two metres about it, or about the origin.
  if (!(x_lo < x_hi)) {
    x_lo = std::isfinite(x_lo) ? x_lo - 1 : -1;
    x_hi = x_lo + 2;
  }
  if (!(z_lo < z_hi)) {
    z_lo = std::isfinite(z_lo) ? z_lo - 1 : -1;
    z_hi = z_lo + 2;
  }
  // Room at the sides, and twice as much above, where the beam comes in.
  const double x_pad = 0.06 * (x_hi - x_lo);
  const double z_pad = 0.12 * (z_hi - z_lo);
  // The top gets twice the padding, leaving room for the incoming legs that are cut at the edge.
  return {{x_lo - x_pad, x_hi + x_pad}, {z_lo - z_pad, z_hi + 2 * z_pad}};
}

SpotSample spot_sample(const PsfTally& tally, std::size_t most) {
  const std::size_t n = tally.spot_x_m.size();
  SpotSample sample;
  // The same ceiling stride as framed_spot: 3001 points with most = 1500 gives a stride of 3 and
  // 1001 points.
  sample.stride = std::max<std::size_t>(1, (n + most - 1) / most);
  for (std::size_t i = 0; i < n; i += sample.stride) {
    sample.x_m.push_back(tally.spot_x_m[i]);
    sample.y_m.push_back(tally.spot_y_m[i]);
  }
  return sample;
}

}  // namespace raylume
