/*
 * Works out every measure of a tally once, in a set order. The settings are copied through first,
 * then the collected fraction and effective area. Next come the spot and what derives from its
 * sorted distances, then the arrivals and incidence, and last the pixels, since they need the
 * spot's centroid. Unmeasurable then looks over the finished measures for figures that overflowed
 * to non-finite values, before anything is printed.
 */
#include "analysis/psf_measures.h"

#include <cmath>

namespace raylume {

// Returns nothing when pixel_centre cannot place the centroid. Otherwise it counts the focal-plane
// points that fall inside the centroid's pixel.
std::optional<PixelStats> measure_pixels(const PsfTally& tally, const SpotStats& spot, const PixelGrid& grid) {
  const auto centre = pixel_centre(grid, {spot.centroid_x_m, spot.centroid_y_m});
  if (!centre) return std::nullopt;
  std::uint64_t inside = 0;
  for (std::size_t i = 0; i < tally.spot_x_m.size(); ++i) {
    if (pixel_holds(grid, *centre, {tally.spot_x_m[i], tally.spot_y_m[i]})) ++inside;
  }
  PixelStats stats;
  stats.grid = grid;
  stats.centre = *centre;
  // Reached from measure_psf only when a spot exists, and a spot needs detected photons, so the
  // divisor is not zero. For example, 300 of 1200 points in the pixel gives 0.25.
  stats.fraction_in_pixel = static_cast<double>(inside) / static_cast<double>(tally.spot_x_m.size());
  // A 0.5 mm containment radius in 0.25 mm pixels gives 4 pixels. A vast radius over a tiny size
  // can become infinite, which unmeasurable reports.
  stats.containment_diameter_pixels = 2.0 * spot.containment_radius_m / grid.size_m;
  return stats;
}

PsfMeasures measure_psf(const PsfTally& tally, const PsfSettings& settings) {
  PsfMeasures measures;
  measures.fraction = settings.fraction;
  measures.focal_length_m = settings.focal_length_m;
  measures.beam_area_m2 = settings.beam_area_m2;
  measures.collected_fraction = collected_fraction(tally);
  // The effective area needs both a beam area and a collected fraction; if either is missing it
  // stays empty.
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
  measures.pixel_grid = settings.pixel_grid;
  // Runs only after the spot exists, because the centroid picks the pixel.
  if (measures.pixel_grid && measures.spot) {
    measures.pixel = measure_pixels(tally, *measures.spot, *measures.pixel_grid);
  }
  return measures;
}

std::optional<std::string> unmeasurable(const PsfMeasures& measures) {
  if (measures.spot) {
    // The frame is dereferenced on the strength of the spot, because measure_psf sets both
    // together.
    const bool finite = spot_is_finite(*measures.spot) && std::isfinite(measures.frame->farthest_m) &&
                        std::isfinite(measures.frame->half_width_m);
    if (!finite) return "the spot is too wide to measure in doubles";
  }
  if (measures.pixel_grid && measures.spot) {
    // A grid and a spot with no pixel result means pixel_centre refused the centroid.
    if (!measures.pixel) return "the spot lies too many pixels from the axis to find the centroid's pixel";
    if (!std::isfinite(measures.pixel->containment_diameter_pixels)) {
      return "the spot is too wide to count in pixels of this size";
    }
  }
  if (measures.arrivals && !arrivals_are_finite(*measures.arrivals)) {
    return "the arrival times are too large to measure in doubles";
  }
  return std::nullopt;
}

}  // namespace raylume
