#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/psf.h"
#include "analysis/ticks.h"

namespace raylume {

// What a picture of a path file shows, measured before anything is drawn:
// the spot's frame and the points inside it, the arrival-time histogram, the
// side view's bounds. raylume_psf's SVG draws from these, and its JSON hands
// the spot's frame on to the sweep's spot sheet, so that both draw a spot by
// one rule.

// A spot whose points all lie closer than this to their centroid is below
// what a drawing (and, on axis, the arithmetic) can show: the on-axis
// paraboloid's spot is 1e-12 mm, the rounding of its path lengths.
inline constexpr double kSmallestSpotM = 1e-6;

// The spot's frame holds this fraction of the points, so that a comet's tail
// shows while a few strays do not shrink the core.
inline constexpr double kFrameFraction = 0.98;

struct SpotFrame {
  bool point_like = false;    // every point within kSmallestSpotM of the centroid
  double farthest_m = 0.0;    // the farthest point's distance from the centroid
  double half_width_m = 0.0;  // the frame spans the centroid ± this, in x and in y
};

// The frame: kFrameFraction of the points with room around them, the
// containment and RMS circles whole, and never narrower than kSmallestSpotM;
// from the points' distances from the centroid, in increasing order.
SpotFrame spot_frame(std::span<const double> sorted_distances_m, const SpotStats& spot);

// The points inside the frame, as offsets from the centroid: an even sample,
// one point in `stride` of the file's order, so that at most `most` are
// drawn; and the count of every point beyond each edge.
struct FramedSpot {
  std::vector<double> dx_m;
  std::vector<double> dy_m;
  std::size_t stride = 1;
  std::array<std::uint64_t, 4> beyond{};  // past the right, top, left and bottom edge
};

inline constexpr std::size_t kMostDrawnSpotPoints = 4000;

FramedSpot framed_spot(const PsfTally& tally, const SpotStats& spot, double half_width_m, std::size_t most);

std::uint64_t count_beyond(const FramedSpot& framed);

// The arrival times about their mean, in equal bins from the first to the
// last; a spread below a femtosecond (the rounding of path lengths of tens of
// metres) is one bar, with no bins.
inline constexpr std::size_t kArrivalBins = 40;
inline constexpr double kNarrowestArrivalSpreadNs = 1e-6;

struct ArrivalHistogram {
  double first_ns = 0.0;  // the earliest arrival, less the mean
  double last_ns = 0.0;   // the latest, less the mean
  bool one_bar = false;
  double bin_width_ns = 0.0;
  std::array<std::uint64_t, kArrivalBins> counts{};
};

ArrivalHistogram arrival_histogram(const PsfTally& tally, const ArrivalStats& arrivals);

// The side view's spans of x and z: the interaction points of the sampled
// paths and the x of their origins, with room around them; the incoming legs
// enter from above and are cut at the frame's edge.
struct SideViewSpans {
  Axis x_m;
  Axis z_m;
};

SideViewSpans side_view_spans(const std::vector<PathRow>& sample);

// An even sample of the detected photons' focal-plane points, in file order:
// one in `stride`, at most `most` of them, for a picture drawn elsewhere.
struct SpotSample {
  std::size_t stride = 1;
  std::vector<double> x_m;
  std::vector<double> y_m;
};

SpotSample spot_sample(const PsfTally& tally, std::size_t most);

}  // namespace raylume
