#include "analysis/psf_measures.h"

#include <cmath>

namespace raylume {

PsfMeasures measure_psf(const PsfTally& tally, const PsfSettings& settings) {
  PsfMeasures measures;
  measures.fraction = settings.fraction;
  measures.focal_length_m = settings.focal_length_m;
  measures.beam_area_m2 = settings.beam_area_m2;
  measures.collected_fraction = collected_fraction(tally);
  if (measures.beam_area_m2 && measures.collected_fraction) {
    measures.effective_area_m2 = *measures.beam_area_m2 * *measures.collected_fraction;
  }
  // One at a time, so that the distances are gone before the times are
  // sorted: the memory a long run needs is the tally's and one column more.
  if (const auto distances = measure_spot_distances(tally, settings.fraction)) {
    measures.spot = distances->spot;
    measures.frame = spot_frame(distances->sorted_m, distances->spot);
    measures.curve = containment_curve(distances->sorted_m, kCurvePoints);
  }
  measures.arrivals = measure_arrivals(tally, settings.fraction);
  measures.incidence = measure_incidence(tally.incidence);
  return measures;
}

std::optional<std::string> unmeasurable(const PsfMeasures& measures) {
  if (measures.spot) {
    const bool finite = spot_is_finite(*measures.spot) && std::isfinite(measures.frame->farthest_m) &&
                        std::isfinite(measures.frame->half_width_m);
    if (!finite) return "the spot is too wide to measure in doubles";
  }
  if (measures.arrivals && !arrivals_are_finite(*measures.arrivals)) {
    return "the arrival times are too large to measure in doubles";
  }
  return std::nullopt;
}

}  // namespace raylume
