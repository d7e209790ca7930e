#include "analysis/psf_report.h"

#include "model/path_run.h"

namespace raylume {

void write_psf_report(std::ostream& out, std::string_view paths_file, const PsfTally& tally,
                      const std::optional<SpotStats>& spot, double fraction) {
  out << "PSF of " << paths_file << ": " << tally.photons << " photons\n";
  if (tally.photons > 0) {
    write_detected_line(out, count_of(tally.counts, PathStatus::detected), tally.photons);
  } else {
    out << "  detected: 0\n";
  }
  for (std::size_t code = 1; code < kStatusCount; ++code) {
    const auto status = static_cast<PathStatus>(code);
    if (const std::uint64_t count = count_of(tally.counts, status); count > 0) {
      out << "  " << status_word(status) << ": " << count << '\n';
    }
  }
  if (tally.counts.unknown > 0) out << "  unknown: " << tally.counts.unknown << '\n';
  // Weight sums of a million photons or more keep their units digit.
  const auto precision = out.precision(10);
  out << "  detected weight: " << tally.detected_weight << " of " << tally.total_weight << '\n';
  out.precision(precision);
  if (!spot) {
    out << "  no detected photons: no spot can be measured\n";
    return;
  }
  out << "  centroid: " << spot->centroid_x_m << ", " << spot->centroid_y_m << " m\n";
  out << "  rms radius: " << spot->rms_radius_m << " m\n";
  out << "  " << fraction * 100.0 << "% radius: " << spot->containment_radius_m << " m (diameter "
      << 2.0 * spot->containment_radius_m << " m)\n";
}

}  // namespace raylume
