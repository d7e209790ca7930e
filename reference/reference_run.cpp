/*
 * Builds and runs one raylume_reference pass: the options give a scene and one of three sources,
 * the source gives photon i on demand, and run_reference traces every photon and writes its path.
 * The scene must be made first, because its aperture radius bounds each source's spiral.
 * run_reference starts the path file before it generates any photon, so a bad output path fails
 * early. After generation, a stop signal discards the file, and a short photon array leaves the
 * file with its header alone. Tracing, writing and the summary follow, and the summary counts come
 * from the written paths.
 */
#include "reference/reference_run.h"

#include <vector>

#include "model/path_file.h"
#include "model/path_run.h"
#include "model/sampling.h"
#include "reference/reference_trace.h"
#include "reference/scene.h"
#include "reference/sources.h"

namespace raylume {
namespace {

}  // namespace

// Degrees become radians here. A star is a parallel beam at the given field, the illuminator sits
// on the axis at distance_m with total weight 1, and the laser points down -z from that same
// height.
std::optional<ReferenceSource> reference_source(const ReferenceOptions& options, const ReferenceScene& scene) {
  const double radius = scene.aperture_radius_m;
  // Each factory returns an optional of its own type; this lambda lifts a made source into the
  // variant and passes nothing on.
  const auto as_source = [](const auto& made) {
    return made ? std::optional<ReferenceSource>(*made) : std::nullopt;
  };
  switch (options.source) {
    case SourceKind::star: {
      const ParallelBeamParams beam{options.field_x_deg * kDegreesToRadians,
                                    options.field_y_deg * kDegreesToRadians, options.distance_m,
                                    options.wavelength_nm};
      return as_source(parallel_beam(options.photon_count, beam, radius));
    }
    case SourceKind::illuminator: {
      const IlluminatorParams illuminator{{0.0, 0.0, options.distance_m}, options.wavelength_nm, 1.0};
      return as_source(illuminator_source(options.photon_count, illuminator, radius));
    }
    case SourceKind::laser: {
      const LaserParams laser{{0.0, 0.0, -1.0},
                              {0.0, 0.0, options.distance_m},
                              options.divergence_deg * kDegreesToRadians,
                              options.wavelength_nm};
      return as_source(laser_source(options.photon_count, laser, radius));
    }
  }
  // Reached only for a source value outside the three enumerators.
  return std::nullopt;
}

std::optional<SourcePhoton> source_photon(const ReferenceSource& source, std::uint64_t i) {
  if (const auto* beam = std::get_if<ParallelBeam>(&source)) return beam_photon(*beam, i);
  if (const auto* illuminator = std::get_if<Illuminator>(&source)) return illuminator_photon(*illuminator, i);
  // The beam and illuminator alternatives are handled above, so std::get here can only find a
  // Laser.
  return laser_photon(std::get<Laser>(source), i);
}

std::vector<SourcePhoton> generate_source_photons(const ReferenceOptions& options, const ReferenceScene& scene) {
  const auto source = reference_source(options, scene);
  if (!source) return {};
  return every_photon(options.photon_count, [&source](std::uint64_t i) { return source_photon(*source, i); });
}

// Only structure_enabled comes from the options; every dimension keeps the ReferenceScene default.
ReferenceScene reference_scene(const ReferenceOptions& options) {
  ReferenceScene scene;
  scene.structure_enabled = options.structure_enabled;
  return scene;
}

namespace {

// Only detected, camera and mast counts are printed; the other statuses appear only in the path
// file.
void write_summary(std::ostream& out, const ReferenceOptions& options, const StatusCounts& counts) {
  out << "MST baseline: " << options.photon_count << " artificial " << options.wavelength_nm << "-nm "
      << source_word(options.source) << " photons\n";
  write_detected_line(out, count_of(counts, PathStatus::detected), options.photon_count);
  out << "  camera shadow: " << count_of(counts, PathStatus::blocked_camera) << '\n';
  out << "  mast shadow: " << count_of(counts, PathStatus::blocked_mast) << '\n';
  write_paths_line(out, options.output_path);
}

}  // namespace

ExitCode run_reference(const ReferenceOptions& options, std::ostream& out, std::ostream& err) {
  const ReferenceScene scene = reference_scene(options);

  auto started = start_path_file(options.output_path, err);
  if (const auto* code = std::get_if<ExitCode>(&started)) return *code;
  PathFile& file = std::get<PathFile>(started);

  const std::vector<SourcePhoton> photons = generate_source_photons(options, scene);
  // Checked after generation, which may take long; the file is discarded rather than closed with
  // its header.
  if (stop_signal() != 0) {
    discard_path_file(file);
    return exit_code_for_signal(stop_signal());
  }
  // With photon_count 0 no source can be made, so the array is empty, yet 0 equals 0: the run goes
  // on, traces nothing and prints a summary.
  if (photons.size() != options.photon_count) {
    // The file keeps its header alone: it says which run could not be made.
    err << "Cannot generate the requested source photons\n";
    if (!close_path_file(file)) write_cannot_write(err, options.output_path);
    return ExitCode::failure;
  }

  // Each path takes the photon's own id, which source_photon sets to its index i.
  const auto written = write_traced_paths(photons, file, err, [&scene](const SourcePhoton& photon) {
    return trace_reference_photon(photon, photon.photon_id, scene);
  });
  // No counts means the writing step already reported its failure, so its exit code is returned
  // unchanged.
  if (!written.counts) return written.exit_code;
  write_summary(out, options, *written.counts);
  return finish_summary(out, err);
}

}  // namespace raylume
