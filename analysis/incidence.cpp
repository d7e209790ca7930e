/*
 * Measures the angle between each detected photon's last leg and the z axis, counts those angles
 * in a fixed array of thousandth-degree steps, and turns the counts into a histogram and its CSV.
 * tally_incidence is called once per angle; it sizes by_step on its first call. measure_incidence
 * reads that array only after checking that some photon was counted. incidence_csv formats what
 * measure_incidence returns and writes just the header when there is nothing.
 */
#include "analysis/incidence.h"

#include <algorithm>
#include <cmath>

#include "analysis/ticks.h"
#include "model/real_format.h"
#include "model/units.h"

namespace raylume {

std::optional<double> incidence_angle_deg(const PhotonPath& path) {
  if (path.point_count < 2) return std::nullopt;
  const Vec3& from = path.points[path.point_count - 2];
  const Vec3& to = path.points[path.point_count - 1];
  // Both points halved first: the difference of any two finite points is
  // then finite, and the angle does not depend on the leg's length.
  const double dx = to.x / 2 - from.x / 2;
  const double dy = to.y / 2 - from.y / 2;
  const double dz = to.z / 2 - from.z / 2;
  const double across = std::hypot(dx, dy);
  // Taking the magnitude of z folds legs going either way along the axis together, so atan2 of two
  // non-negative values stays within 0 to 90 degrees.
  const double along = std::fabs(dz);
  if (across == 0.0 && along == 0.0) return std::nullopt;
  return std::atan2(across, along) / kDegreesToRadians;
}

void tally_incidence(IncidenceTally& tally, double angle_deg) {
  if (tally.by_step.empty()) tally.by_step.assign(kIncidenceSteps, 0);
  ++tally.photons;
  add(tally.sum_deg, angle_deg);
  tally.max_deg = std::max(tally.max_deg, angle_deg);
  // The step is the angle's floor in thousandths: 12.3456 degrees gives 12345.6, so step 12345.
  const double step = std::floor(angle_deg * static_cast<double>(kIncidenceStepsPerDegree));
  // The clamp keeps an angle above 90 or below 0 inside the array; exactly 90 degrees lands on the
  // last step, 90000.
  ++tally.by_step[static_cast<std::size_t>(std::clamp(step, 0.0, static_cast<double>(kIncidenceSteps - 1)))];
}

std::optional<IncidenceStats> measure_incidence(const IncidenceTally& tally) {
  if (tally.photons == 0) return std::nullopt;
  IncidenceStats stats;
  stats.photons = tally.photons;
  stats.mean_deg = value(tally.sum_deg) / static_cast<double>(tally.photons);
  stats.max_deg = tally.max_deg;
  const double nice_deg = nice_step(tally.max_deg, kIncidenceBins);
  stats.bin_steps = std::max(kNarrowestIncidenceBinSteps,
                             static_cast<std::uint64_t>(std::llround(nice_deg * kIncidenceStepsPerDegree)));
  std::uint64_t last_step = kIncidenceSteps - 1;
  while (last_step > 0 && tally.by_step[last_step] == 0) --last_step;
  // Bins run only up to the last step holding a photon: with that step at 12345 and 500-step bins,
  // 12345 / 500 + 1 gives 25 bins.
  stats.per_bin.assign(last_step / stats.bin_steps + 1, 0);
  for (std::uint64_t step = 0; step <= last_step; ++step) stats.per_bin[step / stats.bin_steps] += tally.by_step[step];
  return stats;
}

double bin_width_deg(const IncidenceStats& stats) {
  return static_cast<double>(stats.bin_steps) / static_cast<double>(kIncidenceStepsPerDegree);
}

namespace {

// Thousandths of a degree as the decimal they are: 12250 -> "12.25".
std::string degrees_text(std::uint64_t steps) {
  std::string text = std::to_string(steps / kIncidenceStepsPerDegree);
  // Adding kIncidenceStepsPerDegree forces three decimal digits with their leading zeros: 12050
  // steps gives 1050, "050" after the first digit, and "05" once trailing zeros go, so "12.05".
  std::string decimals = std::to_string(kIncidenceStepsPerDegree + steps % kIncidenceStepsPerDegree).substr(1);
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  if (!decimals.empty()) text += '.' + decimals;
  return text;
}

std::string real_text(double value) {
  char text[kRealScratchBytes];
  return std::string(text, format_real(text, value));
}

}  // namespace

std::string incidence_csv(const std::optional<IncidenceStats>& stats) {
  std::string text = "angle_from_deg,angle_to_deg,photons,fraction,cumulative_fraction\n";
  if (!stats) return text;
  const auto total = static_cast<double>(stats->photons);
  std::uint64_t below = 0;
  for (std::size_t k = 0; k < stats->per_bin.size(); ++k) {
    const std::uint64_t count = stats->per_bin[k];
    below += count;
    // Bin k spans k to k + 1 widths: with 500-step bins, k = 3 prints "1.5" to "2". The cumulative
    // fraction divides the running count by the photon total.
    text += degrees_text(k * stats->bin_steps) + ',' + degrees_text((k + 1) * stats->bin_steps) + ',' +
            std::to_string(count) + ',' + real_text(static_cast<double>(count) / total) + ',' +
            real_text(static_cast<double>(below) / total) + '\n';
  }
  return text;
}

}  // namespace raylume
