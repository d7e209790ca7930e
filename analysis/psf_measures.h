#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/pixel.h"
#include "analysis/psf.h"
#include "analysis/psf_picture.h"

namespace raylume {

// What to measure beyond the counts: the fraction for the containment radius
// and the arrival window, and the figures that turn sizes into angles on the
// sky and fractions into areas.
struct PsfSettings {
  double fraction = 0.8;
  std::optional<double> focal_length_m;  // the spot's sizes as angles on the sky too
  std::optional<double> beam_area_m2;    // the beam's area across: the collected fraction as an effective area
  std::optional<PixelGrid> pixel_grid;   // the camera's pixels: the spot in pixels
};

// The spot in the camera's pixels.
struct PixelStats {
  PixelGrid grid;
  PlanePoint centre;                   // of the pixel that holds the centroid
  double fraction_in_pixel = 0.0;      // of the detected photons, in that pixel
  double containment_diameter_pixels = 0.0;  // the containment diameter over the pixel's size
};

// Nothing when the centroid lies too many pixels from the axis to find its
// pixel (pixel_centre).
std::optional<PixelStats> measure_pixels(const PsfTally& tally, const SpotStats& spot, const PixelGrid& grid);

// The encircled-energy curve's points, at most: enough to draw it smoothly,
// few enough to read by eye.
inline constexpr std::size_t kCurvePoints = 1000;

// Every measure of a tallied path file: what the report prints, the JSON
// holds and the picture draws, worked out once.
struct PsfMeasures {
  double fraction = 0.8;
  std::optional<double> focal_length_m;
  std::optional<double> beam_area_m2;
  std::optional<double> collected_fraction;  // nothing when no weight was emitted
  std::optional<double> effective_area_m2;   // the beam's area times the collected fraction
  // Nothing without detected photons, as for the frame, the curve and the arrivals.
  std::optional<SpotStats> spot;
  std::optional<SpotFrame> frame;
  std::vector<CurvePoint> curve;  // at most kCurvePoints
  std::optional<ArrivalStats> arrivals;
  std::optional<IncidenceStats> incidence;  // nothing without a detected photon's last leg
  std::optional<PixelGrid> pixel_grid;
  std::optional<PixelStats> pixel;  // with a pixel grid and a spot
};

// Measures the tally. Beyond the tally it needs 8 bytes for each detected
// photon while it works (their distances, then their times, in order).
PsfMeasures measure_psf(const PsfTally& tally, const PsfSettings& settings);

// Why the measures cannot be given, for a tally whose spot or times are too
// far apart for doubles; nothing when every figure is finite.
std::optional<std::string> unmeasurable(const PsfMeasures& measures);

}  // namespace raylume
