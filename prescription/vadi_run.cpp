/*
 * Runs raylume_vadi: it looks up the built-in design, builds a parallel beam over the primary,
 * traces the photons kBatchLanes at a time into the path file and prints the summary.
 * generate_vadi_photons and vadi_beam share vadi_beam_params. As a result the program's whole beam
 * and the one handed out photon by photon start from the same parameters and the same beam radius.
 */
#include "prescription/vadi_run.h"

#include <vector>

#include "model/path_file.h"
#include "model/path_run.h"
#include "model/sampling.h"
#include "prescription/prescription_batch.h"
#include "prescription/telescopes.h"

namespace raylume {
namespace {

ParallelBeamParams vadi_beam_params(const PrescriptionOptions& options) {
  // The field angles are converted to radians, and every photon starts at kBeamStartHeightM above
  // the vertex plane.
  return {options.field_x_deg * kDegreesToRadians, options.field_y_deg * kDegreesToRadians, kBeamStartHeightM,
          options.wavelength_nm};
}

void write_summary(std::ostream& out, const PrescriptionOptions& options, const TelescopePrescription& design,
                   const StatusCounts& counts) {
  out << design.design_name << " reference optical trace: " << options.photon_count << ' ' << options.wavelength_nm
      << "-nm photons\n";
  write_detected_line(out, count_of(counts, PathStatus::detected), options.photon_count);
  write_paths_line(out, options.output_path);
}

}  // namespace

std::vector<SourcePhoton> generate_vadi_photons(const PrescriptionOptions& options,
                                                const TelescopePrescription& design) {
  return generate_parallel_beam(options.photon_count, vadi_beam_params(options), design.primary.outer_radius_m);
}

std::optional<ParallelBeam> vadi_beam(const PrescriptionOptions& options, const TelescopePrescription& design) {
  return parallel_beam(options.photon_count, vadi_beam_params(options), design.primary.outer_radius_m);
}

ExitCode run_vadi(const PrescriptionOptions& options, std::ostream& out, std::ostream& err) {
  const auto design = find_prescription(options.telescope);
  if (!design) {
    err << kTelescopeMessage;
    return ExitCode::usage_error;
  }

  const std::vector<SourcePhoton> photons = generate_vadi_photons(options, *design);
  // A stop signal raised during generation ends the run with that signal's code before any file is
  // opened.
  if (stop_signal() != 0) return exit_code_for_signal(stop_signal());
  // Accepted options always give the full count unless the array cannot be
  // allocated; a summary for photons never traced would be false.
  if (photons.size() != options.photon_count) {
    err << "Cannot generate the requested source photons\n";
    return ExitCode::failure;
  }

  auto started = start_path_file(options.output_path, err);
  // started holds either the exit code of a file that could not be started or the open file.
  if (const auto* code = std::get_if<ExitCode>(&started)) return *code;
  PathFile& file = std::get<PathFile>(started);
  // Several photons at once, each exactly as trace_prescription_photon traces it.
  const auto written = write_batch_traced_paths<kBatchLanes>(
      photons, file, err, [&design](std::span<const SourcePhoton> batch, std::span<PhotonPath> paths) {
        trace_prescription_batch(batch, *design, paths);
      });
  // With no counts the writing stopped or failed; its exit code is returned and no summary is
  // printed.
  if (!written.counts) return written.exit_code;
  write_summary(out, options, *design, *written.counts);
  // The final exit code comes from finishing the summary on out.
  return finish_summary(out, err);
}

}  // namespace raylume
