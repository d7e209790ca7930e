#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/incidence.h"
#include "analysis/precise_sum.h"
#include "analysis/real_column.h"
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
  PreciseSum detected_weight;  // source_weight over the detected rows
  PreciseSum total_weight;     // source_weight over every row
  PreciseSum collected_weight;  // source_weight times throughput over the detected rows: the light that arrived
  // What raylume_psf keeps of every detected photon, 24 bytes, in file
  // order: its focal-plane point and when it reached it. The containment
  // radius and the shortest arrival window need them all.
  RealColumn spot_x_m;
  RealColumn spot_y_m;
  RealColumn arrival_ns;
  IncidenceTally incidence;  // the angles at which the detected photons meet the focal plane
  // The wavelengths the file holds (one, unless the photons came from a spectrum).
  double wavelength_min_nm = INFINITY;
  double wavelength_max_nm = -INFINITY;
  // An even sample of whole paths for drawing: every `sample_stride`-th row.
  std::vector<PathRow> sample;
  std::uint64_t sample_stride = 1;
};

inline constexpr std::size_t kSampledPaths = 300;

// Adds one row to the tally. False when memory is too short to keep its
// detected photon: the tally is then incomplete, not to be measured.
bool tally_row(PsfTally& tally, const PathRow& row);

// The bytes the tally keeps for each detected photon.
inline constexpr std::size_t kBytesPerDetectedPhoton = 3 * sizeof(double);

// The share of the light emitted that the detected photons brought to the
// camera: source_weight times throughput over the detected rows, over
// source_weight over every row. Nothing when no weight was emitted.
std::optional<double> collected_fraction(const PsfTally& tally);

// When a detected photon arrives: its emission time plus its path length
// over the speed of light.
double arrival_time_ns(const PathRow& row);

// The count of values a fraction stands for: ceil(fraction * n), with a hair
// of slack so that 0.7 * 10 asks for 7 and not 8, and at least one.
std::size_t count_for_fraction(std::size_t n, double fraction);

// The smallest radius r such that at least ceil(fraction * n) of the
// distances (sorted, increasing) are at most r. Ties count together, and a
// fraction of 1 gives the largest distance. Nothing for no distances.
std::optional<double> containment_radius(const std::vector<double>& sorted, double fraction);

// Centroid, RMS radius about it and the containment radius of the spot;
// nothing when no photon was detected.
std::optional<SpotStats> measure_spot(const PsfTally& tally, double fraction);

// The same, with every detected photon's distance from the centroid, in
// increasing order: what the containment radius, the spot's frame and the
// encircled-energy curve are read from.
struct SpotDistances {
  SpotStats spot;
  std::vector<double> sorted_m;
};
std::optional<SpotDistances> measure_spot_distances(const PsfTally& tally, double fraction);

// False when a figure of the spot (or the containment diameter) is beyond the
// largest double: the points lie too far apart to be measured.
bool spot_is_finite(const SpotStats& spot);

// When the detected photons arrive, in nanoseconds: the mean, the RMS spread
// about it, and the shortest window that holds the fraction of them (counted
// as for the containment radius).
struct ArrivalStats {
  double mean_ns = 0.0;
  double rms_ns = 0.0;
  double fraction = 0.8;
  double window_ns = 0.0;
  double window_start_ns = 0.0;  // where the shortest window begins
};

// Nothing when no photon was detected.
std::optional<ArrivalStats> measure_arrivals(const PsfTally& tally, double fraction);

// False when a figure is beyond the largest double.
bool arrivals_are_finite(const ArrivalStats& arrivals);

// The shortest span [t_i, t_j] that holds count_for_fraction of the times,
// as its start and length; the times are sorted. Nothing for no times.
struct Window {
  double start;
  double length;
};
std::optional<Window> shortest_window(std::vector<double>& times, double fraction);

// One point of the encircled-energy curve: the fraction of the detected
// photons within the radius of the centroid.
struct CurvePoint {
  double radius_m;
  double fraction;
};

// The curve from the smallest fraction (one photon) to 1, at most
// `most_points` points spread evenly over the photons; each is exact: the
// k-th smallest distance and k / n.
std::vector<CurvePoint> containment_curve(std::span<const double> sorted_distances_m, std::size_t most_points);

}  // namespace raylume
