#include "trace/trace_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "model/path_format.h"
#include "model/path_run.h"
#include "model/printable_text.h"
#include "model/program_main.h"
#include "model/sampling.h"
#include "model/stop_signals.h"
#include "model/units.h"
#include "trace/design_file.h"
#include "trace/design_trace.h"
#include "trace/ordered_chunks.h"
#include "trace/spectrum.h"

namespace raylume {
namespace {

void write_summary(std::ostream& out, const TraceOptions& options, const Design& design, const DesignBeam& beam,
                   const StatusCounts& counts) {
  out << printable(design.name) << ": " << options.photon_count << ' ';
  if (beam.spectrum != nullptr) {
    out << "photons of " << beam.spectrum->wavelength_nm.front() << " to " << beam.spectrum->wavelength_nm.back()
        << " nm traced (" << printable(beam.spectrum->source) << ")\n";
  } else {
    out << options.wavelength_nm << "-nm photons traced\n";
  }
  out << "  beam: " << beam.area_m2 << " m2 across ("
      << (design.beam == BeamStart::filled ? "filling the primary" : "on the axis") << ")\n";
  write_detected_line(out, count_of(counts, PathStatus::detected), options.photon_count);
  for (std::size_t code = 1; code < kStatusCount; ++code) {
    const auto status = static_cast<PathStatus>(code);
    if (const std::uint64_t count = count_of(counts, status); count > 0) {
      out << "  " << status_word(status) << ": " << count << '\n';
    }
  }
  write_paths_line(out, options.output_path);
}

ExitCode print_design(const std::string& name, std::ostream& out, std::ostream& err) {
  const auto prescription = find_prescription(name);
  if (!prescription) {
    err << kPrintDesignMessage;
    return ExitCode::usage_error;
  }
  out << design_file_text(design_of(*prescription));
  out.flush();
  if (out) return ExitCode::complete;
  err << "Cannot write the design to standard output\n";
  return ExitCode::failure;
}

// True when the output names the design file itself, by any path: writing
// the paths there would destroy the design.
bool output_is_design(const std::string& output, const std::string& design) {
  std::error_code error;
  return std::filesystem::equivalent(output, design, error) && !error;
}

// The spectrum the options ask for, if any; the exit code and message when
// its file is refused.
std::variant<std::optional<Spectrum>, ExitCode> run_spectrum(const TraceOptions& options, std::ostream& err) {
  if (options.cherenkov_nm) return cherenkov_spectrum(options.cherenkov_nm->first, options.cherenkov_nm->second);
  if (!options.spectrum_file) return std::optional<Spectrum>{};
  auto read = read_spectrum(*options.spectrum_file, printable(*options.spectrum_file));
  if (const auto* error = std::get_if<CsvError>(&read)) {
    if (stop_signal() != 0) return exit_code_for_signal(stop_signal());
    err << error->message << '\n';
    return error->unreadable ? ExitCode::failure : ExitCode::usage_error;
  }
  return std::optional<Spectrum>(std::move(std::get<Spectrum>(read)));
}

// Every wavelength of the run must lie within every reflectivity table of
// the design; the first table that falls short, said.
std::optional<std::string> uncovered_wavelengths(const Design& design, double from_nm, double to_nm) {
  std::vector<const Mirror*> mirrors = {&design.primary};
  if (design.secondary) mirrors.push_back(&*design.secondary);
  for (const Mirror* mirror : mirrors) {
    const auto covered = covered_wavelengths(mirror->reflectivity);
    if (!covered || (from_nm >= covered->first && to_nm <= covered->second)) continue;
    std::ostringstream text;
    text << "the reflectivity table " << printable(mirror->reflectivity.source) << " covers " << covered->first
         << " to " << covered->second << " nm; the photons' wavelength";
    if (from_nm == to_nm) {
      text << ", " << from_nm << " nm, lies outside it";
    } else {
      text << "s, " << from_nm << " to " << to_nm << " nm, reach beyond it";
    }
    return text.str();
  }
  return std::nullopt;
}

}  // namespace

std::uint64_t usable_cpus() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::uint64_t>(CPU_COUNT(&set));
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

TracedRun trace_beam(const DesignBeam& beam, const Design& design, PathFile& file, ChunkWorkspace& workspace) {
  const std::uint64_t count = beam.beam.count;
  const ChunkFiller fill = [&](std::uint64_t chunk, char* rows, StatusCounts& counts) {
    const std::uint64_t begin = chunk * kChunkRows;
    const std::uint64_t end = begin + std::min<std::uint64_t>(kChunkRows, count - begin);
    for (std::uint64_t i = begin; i < end; ++i) {
      // Each photon is made where it is traced, as the whole array would hold it.
      const SourcePhoton photon = design_beam_photon(beam, i);
      const PhotonPath path = trace_design_photon(photon, design);
      count_status(counts, path.status);
      rows = format_path_row(rows, photon, path, path_throughput(path, design));
    }
    return rows;
  };
  return write_chunks_in_order(chunk_count(count), fill, file, workspace);
}

ExitCode run_trace(const TraceOptions& options, std::ostream& out, std::ostream& err) {
  if (options.print_design) return print_design(*options.print_design, out, err);

  auto read = read_design_file(*options.design_file);
  if (stop_signal() != 0) return exit_code_for_signal(stop_signal());  // it waited on a FIFO
  if (const auto* error = std::get_if<DesignError>(&read)) {
    err << error->message << '\n';
    return error->unreadable ? ExitCode::failure : ExitCode::usage_error;
  }
  Design& design = std::get<Design>(read);
  if (options.focal_plane_z_m) {
    design.focal.z_m = *options.focal_plane_z_m;
    if (!(std::fabs(design.focal.z_m) <= kMostReachM) || !(focal_surface_top(design.focal) < design.start_height_m)) {
      err << "--focal-plane-z-m: must lie within " << kMostReachM << " m of the vertex and below the beam's start at "
          << design.start_height_m << " m\n";
      return ExitCode::usage_error;
    }
  }
  if (output_is_design(options.output_path, *options.design_file)) {
    err << "--output names the design file " << printable(*options.design_file)
        << ": the paths would overwrite it\n";
    return ExitCode::usage_error;
  }

  auto spectrum = run_spectrum(options, err);
  if (const auto* code = std::get_if<ExitCode>(&spectrum)) return *code;
  const std::optional<Spectrum>& light = std::get<std::optional<Spectrum>>(spectrum);
  const double shortest = light ? light->wavelength_nm.front() : options.wavelength_nm;
  const double longest = light ? light->wavelength_nm.back() : options.wavelength_nm;
  if (const auto fault = uncovered_wavelengths(design, shortest, longest)) {
    err << *fault << '\n';
    return ExitCode::usage_error;
  }

  const ParallelBeamParams params{options.field_x_deg * kDegreesToRadians, options.field_y_deg * kDegreesToRadians,
                                  design.start_height_m, options.wavelength_nm};
  // The photons are made chunk by chunk where they are traced, not held
  // all at once: memory does not grow with the count.
  const auto beam = design_beam(options.photon_count, params, design, light ? &*light : nullptr);
  if (!beam) {
    err << "Cannot generate the requested source photons\n";
    return ExitCode::failure;
  }

  // Everything the run needs is had before the file is opened.
  const std::uint64_t chunks = chunk_count(options.photon_count);
  auto workspace = allocate_chunk_workspace(chunks, options.threads.value_or(usable_cpus()));
  if (!workspace) {
    err << kNoMemoryMessage;
    return ExitCode::failure;
  }
  auto started = start_path_file(options.output_path, err);
  if (const auto* code = std::get_if<ExitCode>(&started)) return *code;
  PathFile& file = std::get<PathFile>(started);

  const auto written = finish_path_file(file, trace_beam(*beam, design, file, *workspace), err);
  if (!written.counts) return written.exit_code;
  write_summary(out, options, design, *beam, *written.counts);
  return finish_summary(out, err);
}

}  // namespace raylume
