#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/precise_sum.h"
#include "model/records.h"

namespace raylume {

// The angle at which a detected photon meets the camera: between its last
// leg (from its last point but one to its last) and the focal plane's
// normal, the z axis, in degrees, from 0 (along the axis, either way) to 90
// (grazing). A path file does not say whether the focal surface is curved,
// so a curved surface's own normal is not known: the angle is always to the
// axis. Nothing for a path without a last leg of some length.
std::optional<double> incidence_angle_deg(const PhotonPath& path);

// The angles are counted as they come, in steps of a thousandth of a degree
// from 0 to 90 (720 KiB), so that their distribution needs no memory for
// each photon; the histogram's bins are whole multiples of that step.
inline constexpr std::uint64_t kIncidenceStepsPerDegree = 1000;
inline constexpr std::uint64_t kIncidenceSteps = 90 * kIncidenceStepsPerDegree + 1;  // 90 degrees itself too

struct IncidenceTally {
  std::uint64_t photons = 0;
  PreciseSum sum_deg;
  double max_deg = 0.0;
  std::vector<std::uint64_t> by_step;  // kIncidenceSteps once an angle is counted
};

void tally_incidence(IncidenceTally& tally, double angle_deg);

// The histogram has about this many bins from 0 to the largest angle, of a
// width of 1, 2 or 5 times a power of ten, and never narrower than this.
inline constexpr int kIncidenceBins = 50;
inline constexpr std::uint64_t kNarrowestIncidenceBinSteps = 10;  // 0.01 degree

struct IncidenceStats {
  std::uint64_t photons = 0;
  double mean_deg = 0.0;
  double max_deg = 0.0;
  std::uint64_t bin_steps = 0;          // a bin's width, in thousandths of a degree
  std::vector<std::uint64_t> per_bin;  // photons in [k, k + 1) bins from 0; the last holds the largest angle
};

// Nothing when no angle was counted.
std::optional<IncidenceStats> measure_incidence(const IncidenceTally& tally);

// A bin's width in degrees.
double bin_width_deg(const IncidenceStats& stats);

// The histogram as CSV, `angle_from_deg,angle_to_deg,photons,fraction,cumulative_fraction`:
// the bins' edges as the decimals they are, the fractions exact.
std::string incidence_csv(const std::optional<IncidenceStats>& stats);

}  // namespace raylume
