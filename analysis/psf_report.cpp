/*
 * Writes the measures as a plain-text report, one line per figure. The order is counts, weights,
 * spot, pixels, arrivals, then incidence. Lines for optional measures appear only when measure_psf
 * produced them, and a tally with no spot stops after the weights. angle_on_sky_deg also does the
 * JSON's conversion, so the text and the JSON give the same angles.
 */
#include "analysis/psf_report.h"

#include <cmath>

#include "model/path_run.h"
#include "model/units.h"

namespace raylume {

// The angle a length subtends at the focal distance. For example, 2 mm at f = 0.5 m gives
// atan2(0.002, 0.5), about 0.229 deg.
double angle_on_sky_deg(double length_m, double focal_length_m) {
  return std::atan2(length_m, focal_length_m) / kDegreesToRadians;
}

void write_psf_report(std::ostream& out, std::string_view paths_file, const PsfTally& tally,
                      const PsfMeasures& measures) {
  out << "PSF of " << paths_file << ": " << tally.photons << " photons\n";
  if (tally.photons > 0) {
    // Given the photon count as well as the detected count; an empty tally takes the other branch
    // and gets its own line instead.
    write_detected_line(out, count_of(tally.counts, PathStatus::detected), tally.photons);
  } else {
    out << "  detected: 0\n";
  }
  write_status_lines(out, tally.counts);
  // Weight sums of a million photons or more keep their units digit.
  const auto precision = out.precision(10);
  out << "  detected weight: " << value(tally.detected_weight) << " of " << value(tally.total_weight) << '\n';
  // Puts back the stream's earlier precision, so the lines after this one print as before.
  out.precision(precision);
  if (measures.collected_fraction) {
    out << "  collected fraction: " << *measures.collected_fraction
        << " (source weight times throughput, detected over all)\n";
  }
  if (measures.effective_area_m2) {
    // effective_area_m2 is set only together with a beam area, so beam_area_m2 holds a value here.
    out << "  effective area: " << *measures.effective_area_m2 << " m2 (of a beam of " << *measures.beam_area_m2
        << " m2)\n";
  }
  const auto& spot = measures.spot;
  if (!spot) {
    out << "  no detected photons: no spot can be measured\n";
    // Nothing below can be measured without a spot; the pixels, arrivals and incidence all depend
    // on detected photons.
    return;
  }
  // The fraction shown as a percentage in the line labels, for example 0.8 gives "80% radius".
  const double percent = measures.fraction * 100.0;
  out << "  centroid: " << spot->centroid_x_m << ", " << spot->centroid_y_m << " m\n";
  out << "  rms radius: " << spot->rms_radius_m << " m\n";
  out << "  " << percent << "% radius: " << spot->containment_radius_m << " m (diameter "
      << 2.0 * spot->containment_radius_m << " m)\n";
  if (measures.focal_length_m) {
    const double f = *measures.focal_length_m;
    const double rms_deg = angle_on_sky_deg(spot->rms_radius_m, f);
    const double diameter_deg = angle_on_sky_deg(2.0 * spot->containment_radius_m, f);
    out << "  rms radius on the sky: " << rms_deg << " deg (" << rms_deg * 60.0 << " arcmin)\n";
    out << "  " << percent << "% diameter on the sky: " << diameter_deg << " deg (" << diameter_deg * 60.0
        << " arcmin)\n";
  }
  if (const auto& pixel = measures.pixel) {
    const double size = pixel->grid.size_m;
    // Hexagons are sized across their flats and squares by their side, matching the usage text.
    if (pixel->grid.shape == PixelShape::hexagon) {
      out << "  pixels: hexagons " << size << " m across the flats";
    } else {
      out << "  pixels: squares " << size << " m on a side";
    }
    out << "; the centroid's is centred at " << pixel->centre.x_m << ", " << pixel->centre.y_m << " m\n";
    out << "  " << percent << "% diameter: " << pixel->containment_diameter_pixels << " pixels\n";
    out << "  in the centroid's pixel: " << 100.0 * pixel->fraction_in_pixel << "% of the detected photons\n";
    if (measures.focal_length_m) {
      const double size_deg = angle_on_sky_deg(size, *measures.focal_length_m);
      out << "  pixel on the sky: " << size_deg << " deg (" << size_deg * 60.0 << " arcmin)\n";
    }
  }
  if (const auto& arrivals = measures.arrivals) {
    out << "  arrival time: mean " << arrivals->mean_ns << " ns, rms spread " << arrivals->rms_ns << " ns\n";
    out << "  " << percent << "% arrival window: " << arrivals->window_ns << " ns\n";
  }
  // The normal of the focal plane, not of a curved focal surface: a path
  // file does not say which the tracer had.
  if (const auto& incidence = measures.incidence) {
    // The angles are measured to the z axis only, as the comment above explains.
    out << "  incidence to the z axis: mean " << incidence->mean_deg << " deg, max " << incidence->max_deg
        << " deg\n";
  }
}

}  // namespace raylume
