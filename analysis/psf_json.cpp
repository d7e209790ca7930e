/*
 * Turns a tally and its measures into one JSON object, built up as text. Each helper returns a
 * finished object or value string from the json_ helpers, and psf_json gathers them as members in
 * a fixed order. A measure that is missing either drops its key or keeps it as null.
 * Effective_area and a spot's on_sky and pixel are dropped; spot, arrival, incidence,
 * wavelength_nm and detected_fraction become null. So, apart from effective_area, the top-level
 * keys are the same with or without detected photons. The spot's frame and sample come from
 * psf_picture, the same source the SVG draws from.
 */
#include "analysis/psf_json.h"

#include <vector>

#include "model/json.h"
#include "analysis/psf_picture.h"

namespace raylume {
namespace {

// The layout's version: a reader may rely on every key it knows keeping its
// meaning while this stays the same.
constexpr std::uint64_t kJsonVersion = 1;

std::string on_sky(const SpotStats& spot, double focal_length_m) {
  const double rms_deg = angle_on_sky_deg(spot.rms_radius_m, focal_length_m);
  const double diameter_deg = angle_on_sky_deg(2.0 * spot.containment_radius_m, focal_length_m);
  return json_object({
      {"focal_length_m", json_number(focal_length_m)},
      {"rms_radius_deg", json_number(rms_deg)},
      {"rms_radius_arcmin", json_number(rms_deg * 60.0)},
      {"containment_diameter_deg", json_number(diameter_deg)},
      {"containment_diameter_arcmin", json_number(diameter_deg * 60.0)},
  });
}

// The pixel's own size appears as an angle only when a focal length is given; without one the key
// is left out rather than written as null.
std::string pixel_object(const PixelStats& pixel, const PsfMeasures& measures) {
  std::vector<JsonMember> members = {
      {"shape", json_string(pixel_shape_word(pixel.grid.shape))},
      {"size_m", json_number(pixel.grid.size_m)},
      {"centre_m", json_object({{"x", json_number(pixel.centre.x_m)}, {"y", json_number(pixel.centre.y_m)}})},
      {"fraction_in_centroid_pixel", json_number(pixel.fraction_in_pixel)},
      {"containment_diameter_pixels", json_number(pixel.containment_diameter_pixels)},
  };
  if (measures.focal_length_m) {
    const double size_deg = angle_on_sky_deg(pixel.grid.size_m, *measures.focal_length_m);
    members.push_back(
        {"on_sky", json_object({{"size_deg", json_number(size_deg)}, {"size_arcmin", json_number(size_deg * 60.0)}})});
  }
  return json_object(members);
}

// Called only when measures.spot holds a value, and measure_psf sets the frame in the same step as
// the spot.
std::string spot_object(const PsfTally& tally, const SpotStats& spot, const PsfMeasures& measures) {
  const SpotFrame& frame = *measures.frame;
  // Thins the points to at most kJsonSpotPoints by a stride, and "one_in" is that stride. With
  // 4000 detected points the stride is (4000 + 1499) / 1500 = 3, which keeps 1334 points.
  const SpotSample sample = spot_sample(tally, kJsonSpotPoints);
  std::vector<JsonMember> members = {
      {"centroid_m", json_object({{"x", json_number(spot.centroid_x_m)}, {"y", json_number(spot.centroid_y_m)}})},
      {"rms_radius_m", json_number(spot.rms_radius_m)},
      {"containment_radius_m", json_number(spot.containment_radius_m)},
      {"containment_diameter_m", json_number(2.0 * spot.containment_radius_m)},
  };
  // These keys exist only when their input was given, so a reader tests for the key rather than
  // for null.
  if (measures.focal_length_m) members.push_back({"on_sky", on_sky(spot, *measures.focal_length_m)});
  if (measures.pixel) members.push_back({"pixel", pixel_object(*measures.pixel, measures)});
  // The frame is written here so that a later sheet can draw the spot in the same square as the
  // SVG did.
  members.push_back({"frame", json_object({
                                  {"half_width_m", json_number(frame.half_width_m)},
                                  {"farthest_m", json_number(frame.farthest_m)},
                                  {"point_like", json_bool(frame.point_like)},
                              })});
  members.push_back({"sample", json_object({
                                   {"one_in", json_number(static_cast<std::uint64_t>(sample.stride))},
                                   {"x_m", json_array(sample.x_m)},
                                   {"y_m", json_array(sample.y_m)},
                               })});
  return json_object(members);
}

// Copies the bin counts into a vector of doubles, the element type the sample's arrays also hand
// to json_array. The bin width is derived from the stats by bin_width_deg.
std::string incidence_object(const IncidenceStats& incidence) {
  std::vector<double> per_bin(incidence.per_bin.begin(), incidence.per_bin.end());
  return json_object({
      {"photons", json_number(incidence.photons)},
      {"mean_deg", json_number(incidence.mean_deg)},
      {"max_deg", json_number(incidence.max_deg)},
      {"bin_deg", json_number(bin_width_deg(incidence))},
      {"per_bin", json_array(per_bin)},
  });
}

// Keeps the key but writes JSON null when the measure is absent, for example a collected fraction
// when no weight was emitted.
std::string optional_number(const std::optional<double>& value) {
  return value ? json_number(*value) : std::string(kJsonNull);
}

std::string arrival_object(const ArrivalStats& arrivals) {
  return json_object({
      {"mean_ns", json_number(arrivals.mean_ns)},
      {"rms_ns", json_number(arrivals.rms_ns)},
      {"window_ns", json_number(arrivals.window_ns)},
      {"window_start_ns", json_number(arrivals.window_start_ns)},
  });
}

}  // namespace

// detected_fraction divides by the photon count, so with an empty tally it is null rather than
// 0/0. The wavelength span comes only from photons, so it is null then too. For example, 250
// detected of 1000 photons gives 0.25.
std::string psf_json(std::string_view paths_file, const PsfTally& tally, const PsfMeasures& measures) {
  const std::uint64_t detected = count_of(tally.counts, PathStatus::detected);
  const bool any = tally.photons > 0;
  std::vector<JsonMember> members = {
      {"version", json_number(kJsonVersion)},
      {"paths_file", json_string(paths_file)},
      {"photons", json_number(tally.photons)},
      {"wavelength_nm", any ? json_object({{"min", json_number(tally.wavelength_min_nm)},
                                           {"max", json_number(tally.wavelength_max_nm)}})
                            : std::string(kJsonNull)},
      {"status_counts", json_status_counts(tally.counts)},
      {"detected_fraction", any ? json_number(static_cast<double>(detected) / static_cast<double>(tally.photons))
                                : std::string(kJsonNull)},
      {"weight", json_object({{"detected", json_number(value(tally.detected_weight))},
                              {"total", json_number(value(tally.total_weight))},
                              {"collected", json_number(value(tally.collected_weight))}})},
      {"collected_fraction", optional_number(measures.collected_fraction)},
  };
  // Effective_area is the only top-level key that can be missing; it is written whenever a beam
  // area was given, with area_m2 null if there is no collected fraction.
  if (measures.beam_area_m2) {
    members.push_back({"effective_area", json_object({
                                             {"beam_area_m2", json_number(*measures.beam_area_m2)},
                                             {"area_m2", optional_number(measures.effective_area_m2)},
                                         })});
  }
  // The rest follow in a fixed order: fraction, then spot, arrival and incidence, each null when
  // measure_psf made nothing for it.
  members.insert(members.end(), {
      {"fraction", json_number(measures.fraction)},
      {"spot", measures.spot ? spot_object(tally, *measures.spot, measures) : std::string(kJsonNull)},
      {"arrival", measures.arrivals ? arrival_object(*measures.arrivals) : std::string(kJsonNull)},
      {"incidence", measures.incidence ? incidence_object(*measures.incidence) : std::string(kJsonNull)},
  });
  // The trailing newline ends the last line, whether the text goes to a file or to standard
  // output.
  return json_object(members) + '\n';
}

}  // namespace raylume
