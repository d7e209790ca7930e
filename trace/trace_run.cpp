/*
 * Drives one raylume_trace run from options to exit code. run_trace reads the design and refuses
 * outputs that would overwrite an input or each other. set_up_trace then moves the focal surface,
 * builds or reads a spectrum, checks its wavelengths against each reflectivity table and builds
 * the beam. trace_beam fills chunks of path rows, tracing kBatchLanes photons at a time, and hands
 * them to write_chunks_in_order; the status counts that come back feed trace_report, whose JSON
 * and summary are written last. After each step that can block, a pending stop signal is turned
 * into that signal's exit code.
 */
#include "trace/trace_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <span>
#include <sstream>
#include <vector>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "model/output_file.h"
#include "model/path_format.h"
#include "model/path_run.h"
#include "model/printable_text.h"
#include "model/program_main.h"
#include "model/sampling.h"
#include "model/stop_signals.h"
#include "model/units.h"
#include "trace/design_file.h"
#include "trace/design_trace.h"
#include "trace/design_trace_batch.h"
#include "trace/dish_svg.h"
#include "trace/ordered_chunks.h"
#include "trace/progress.h"
#include "trace/trace_report.h"
#include "trace/design_optics.h"
#include "trace/spectrum.h"

namespace raylume {
namespace {

// An unknown name is a usage error. The flush comes before the stream test so that a write failing
// in the buffer is still seen.
ExitCode print_design(const std::string& name, std::ostream& out, std::ostream& err) {
  const auto text = built_in_design_text(name);
  if (!text) {
    err << kPrintDesignMessage;
    return ExitCode::usage_error;
  }
  out << *text;
  out.flush();
  if (out) return ExitCode::complete;
  err << "Cannot write the design to standard output\n";
  return ExitCode::failure;
}

// Which file a path names: its device and inode when it exists, and its
// canonical path (symbolic links and ".." resolved) either way.
struct FileIdentity {
  // Device and inode; unset when stat fails, as for an output not created yet.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> node;
  std::string canonical;
};

// absolute then weakly_canonical resolves what exists of the path, so an output not yet created
// still gets a path that compares with others. On any error the path is kept as given.
FileIdentity identity_of(const std::string& path) {
  FileIdentity identity;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) identity.node = std::pair{static_cast<std::uint64_t>(status.st_dev),
                                                                    static_cast<std::uint64_t>(status.st_ino)};
  std::error_code error;
  identity.canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error).string();
  if (error) identity.canonical = path;
  return identity;
}

bool same_file(const FileIdentity& a, const FileIdentity& b) {
  // Nodes decide whenever either file exists: two hard links to one inode match though their paths
  // differ.
  if (a.node || b.node) return a.node == b.node;  // one that exists is not one that does not
  // Only when neither exists do the resolved paths decide; an empty one never matches.
  return !a.canonical.empty() && a.canonical == b.canonical;
}

// Standard output's file, when it is a regular file (a redirection).
std::optional<FileIdentity> standard_output_file() {
  struct stat status {};
  // Only a regular file can be an input overwritten, so a terminal or pipe gives nothing. Its
  // canonical path is left empty, so it is matched by device and inode alone.
  if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  FileIdentity identity;
  identity.node = std::pair{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  return identity;
}

// Outputs that would overwrite an input (the design, a table it reads, the
// spectrum) or each other, standard output's own file included: refused
// before anything is opened for writing.
std::optional<std::string> clashing_outputs(const TraceOptions& options, const Design& design) {
  struct Named {
    std::string what;
    std::string path;
    FileIdentity identity;
  };
  // Dereferenced without a check: run_trace reaches here only after a run that prints a design has
  // returned.
  std::vector<Named> inputs = {{"the design file", *options.design_file, identity_of(*options.design_file)}};
  for (const std::string& file : design.input_files) inputs.push_back({"the table", file, identity_of(file)});
  if (options.spectrum_file) {
    inputs.push_back({"the spectrum", *options.spectrum_file, identity_of(*options.spectrum_file)});
  }
  std::vector<Named> outputs;
  // "-" is standard output itself; its file, if any, is checked through the redirection entry
  // below, not by path.
  if (options.output_path != "-") outputs.push_back({"--output", options.output_path, identity_of(options.output_path)});
  if (options.json_file && *options.json_file != "-") {
    outputs.push_back({"--json", *options.json_file, identity_of(*options.json_file)});
  }
  if (options.dish_svg) outputs.push_back({"--dish-svg", *options.dish_svg, identity_of(*options.dish_svg)});
  // Named "-" so that a message says standard output; e.g. standard output redirected onto the
  // --json file is refused by the pairwise check below.
  if (const auto redirected = standard_output_file()) outputs.push_back({"standard output", "-", *redirected});
  // Outputs are checked against inputs first, so an output that names an input is reported as such
  // even if it also clashes with another output.
  for (const Named& output : outputs) {
    for (const Named& input : inputs) {
      if (same_file(output.identity, input.identity)) {
        return output.what + " names " + input.what + " " + printable(input.path) + ": it would be overwritten";
      }
    }
  }
  // Then each pair of outputs once (j after i).
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (same_file(outputs[i].identity, outputs[j].identity)) {
        return outputs[i].what + " and " + outputs[j].what + " name the same file " + printable(outputs[i].path);
      }
    }
  }
  return std::nullopt;
}

// The spectrum the options ask for, if any; the refusal when its file is
// refused.
std::variant<std::unique_ptr<const Spectrum>, TraceRefusal> run_spectrum(const TraceOptions& options) {
  // Cherenkov light takes precedence: with both options set, the spectrum file is never read.
  if (options.cherenkov_nm) {
    // The options' rule (0 < FROM < TO) is the spectrum's: it is always made.
    auto light = cherenkov_spectrum(options.cherenkov_nm->first, options.cherenkov_nm->second);
    if (!light) return TraceRefusal{"--cherenkov-nm: must be two wavelengths FROM,TO in nm with 0 < FROM < TO"};
    return std::make_unique<const Spectrum>(std::move(*light));
  }
  // An empty pointer means no spectrum; the run then uses options.wavelength_nm for every photon.
  if (!options.spectrum_file) return std::unique_ptr<const Spectrum>{};
  auto read = read_spectrum(*options.spectrum_file, printable(*options.spectrum_file));
  if (const auto* error = std::get_if<CsvError>(&read)) {
    // A read cut short by a stop signal gives an empty message and the signal's code, so run_trace
    // prints nothing for it.
    if (stop_signal() != 0) return TraceRefusal{"", exit_code_for_signal(stop_signal())};
    // A file that cannot be read fails with 1; one whose contents break a rule is a usage error,
    // 2.
    return TraceRefusal{error->message, error->unreadable ? ExitCode::failure : ExitCode::usage_error};
  }
  return std::make_unique<const Spectrum>(std::move(std::get<Spectrum>(read)));
}

// Every wavelength of the run must lie within every reflectivity table of
// the design; the first table that falls short, said.
std::optional<std::string> uncovered_wavelengths(const Design& design, double from_nm, double to_nm) {
  // The primary is always checked, the secondary when the design has one.
  std::vector<const Mirror*> mirrors = {&design.primary};
  if (design.secondary) mirrors.push_back(&*design.secondary);
  for (const Mirror* mirror : mirrors) {
    const auto covered = covered_wavelengths(mirror->reflectivity);
    // A table with no covered range is skipped. Otherwise the bounds are inclusive: a table
    // covering 300 to 600 nm admits a run of 300 to 600 but refuses 290 to 600.
    if (!covered || (from_nm >= covered->first && to_nm <= covered->second)) continue;
    std::ostringstream text;
    text << "the reflectivity table " << printable(mirror->reflectivity.source) << " covers " << covered->first
         << " to " << covered->second << " nm; the photons' wavelength";
    // One wavelength "lies outside"; a range "reaches beyond".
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

// The design is built from the prescription and written in design-file form, with a sentence that
// starts with the design's name.
std::optional<std::string> built_in_design_text(std::string_view name) {
  const auto prescription = find_prescription(name);
  if (!prescription) return std::nullopt;
  const Design design = design_of(*prescription);
  return design_file_text(design, design.name + ", as raylume_vadi traces it: its beam on the axis, its mirrors "
                                                "transparent.");
}

std::uint64_t usable_cpus() {
#if defined(__linux__)
  // On Linux the CPUs come from this process's affinity mask (pid 0 is the caller), so a job
  // limited to some cores uses only those.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::uint64_t>(CPU_COUNT(&set));
  }
#endif
  // hardware_concurrency may return 0 when it cannot tell; max makes the answer at least 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

std::variant<TraceSetup, TraceRefusal> set_up_trace(Design design, const TraceOptions& options) {
  // The test is written negated so that a NaN fails it and is refused, as it is for values beyond
  // kMostReachM or a surface reaching the beam's start.
  if (options.focal_plane_z_m) {
    design.focal.z_m = *options.focal_plane_z_m;
    if (!(std::fabs(design.focal.z_m) <= kMostReachM) || !(focal_surface_top(design.focal) < design.start_height_m)) {
      std::ostringstream text;
      text << "--focal-plane-z-m: must lie within " << kMostReachM << " m of the vertex and below the beam's start at "
           << design.start_height_m << " m";
      return TraceRefusal{text.str()};
    }
  }
  auto spectrum = run_spectrum(options);
  if (auto* refusal = std::get_if<TraceRefusal>(&spectrum)) return std::move(*refusal);
  auto light = std::move(std::get<std::unique_ptr<const Spectrum>>(spectrum));
  // With a spectrum the range is its first and last wavelength; without one both ends are the
  // single wavelength, so uncovered_wavelengths sees one range either way.
  const double shortest = light ? light->wavelength_nm.front() : options.wavelength_nm;
  const double longest = light ? light->wavelength_nm.back() : options.wavelength_nm;
  if (auto fault = uncovered_wavelengths(design, shortest, longest)) return TraceRefusal{std::move(*fault)};

  // Field angles are given in degrees and converted to radians here.
  const ParallelBeamParams params{options.field_x_deg * kDegreesToRadians, options.field_y_deg * kDegreesToRadians,
                                  design.start_height_m, options.wavelength_nm};
  // The photons are made chunk by chunk where they are traced, not held
  // all at once: memory does not grow with the count.
  const auto beam = design_beam(options.photon_count, params, design, light.get());
  // Photons that cannot be made are a failure (1), not a usage error.
  if (!beam) return TraceRefusal{"Cannot generate the requested source photons", ExitCode::failure};
  // Moved across at a steep angle, the start disc must stay within the
  // reach of the search too.
  if (!(std::hypot(beam->center_x_m, beam->center_y_m) + beam->beam.radius <= kMostReachM)) {
    std::ostringstream text;
    text << "--field-x-deg, --field-y-deg: at this angle the beam would start more than " << kMostReachM
         << " m from the axis; lower start_height_m or the angle";
    return TraceRefusal{text.str()};
  }
  // Moving the unique_ptr does not move the Spectrum it owns, so a pointer to it made while
  // building the beam stays valid in the setup.
  return TraceSetup{std::move(design), std::move(light), *beam};
}

TracedPhoton trace_beam_photon(const DesignBeam& beam, const Design& design, std::uint64_t i) {
  // Each photon is made where it is traced, as the whole array would hold it.
  TracedPhoton traced;
  // Each step feeds the next: the photon gives the path, and the path with the design gives the
  // throughput.
  traced.photon = design_beam_photon(beam, i);
  traced.path = trace_design_photon(traced.photon, design);
  traced.throughput = path_throughput(traced.path, design);
  return traced;
}

std::array<TracedPhoton, kBatchLanes> trace_beam_photons(const DesignBeam& beam, const Design& design,
                                                          std::uint64_t first, std::size_t count) {
  // count is clamped to the lanes; lanes from n on keep their default values.
  const std::size_t n = std::min(count, kBatchLanes);
  std::array<SourcePhoton, kBatchLanes> photons;
  std::array<PhotonPath, kBatchLanes> paths;
  for (std::size_t l = 0; l < n; ++l) photons[l] = design_beam_photon(beam, first + l);
  // The spans hold only n elements, so the batch trace never sees the unused lanes.
  trace_design_batch(std::span<const SourcePhoton>(photons.data(), n), design, std::span<PhotonPath>(paths.data(), n));
  std::array<TracedPhoton, kBatchLanes> traced;
  for (std::size_t l = 0; l < n; ++l) traced[l] = {photons[l], paths[l], path_throughput(paths[l], design)};
  return traced;
}

// The report keeps pointers to the setup's spectrum and beam, so the setup must outlive it.
TraceReport trace_report(const TraceSetup& setup, const TraceOptions& options, const StatusCounts& counts) {
  TraceReport report;
  report.design_name = setup.design.name;
  // Empty when the options name no design file.
  report.design_file = options.design_file.value_or("");
  report.photons = options.photon_count;
  report.wavelength_nm = options.wavelength_nm;
  report.spectrum = setup.spectrum.get();
  report.field_x_deg = options.field_x_deg;
  report.field_y_deg = options.field_y_deg;
  report.beam_start = setup.design.beam;
  report.beam = &setup.beam;
  report.focal_plane_z_m = setup.design.focal.z_m;
  report.paraxial_focal_length_m = paraxial_focal_length(setup.design);
  // The chief ray is landed along the beam's own direction, so it follows the field angles.
  report.chief_ray_landing = chief_ray_landing(setup.design, setup.beam.beam.direction);
  if (setup.design.facets) {
    // Set only for a segmented primary; otherwise facets stay empty, giving null in the JSON and
    // no facets line in the summary.
    report.facets = FacetSummary{setup.design.facets->dish.facets.size(), mirror_area_m2(setup.design.facets->dish),
                                 fill_factor(setup.design)};
  }
  report.counts = counts;
  // "-" when the rows go to standard output.
  report.paths = printable(options.output_path);
  return report;
}

TracedRun trace_beam(const DesignBeam& beam, const Design& design, PathFile& file, ChunkWorkspace& workspace,
                     const ChunksWritten& written) {
  const std::uint64_t count = beam.beam.count;
  // Fills one chunk with the rows of photons begin to end - 1. The last chunk may be short: were
  // kChunkRows 1000 and count 2500, chunk 2 would cover photons 2000 to 2499.
  const ChunkFiller fill = [&](std::uint64_t chunk, char* rows, StatusCounts& counts) {
    const std::uint64_t begin = chunk * kChunkRows;
    const std::uint64_t end = begin + std::min<std::uint64_t>(kChunkRows, count - begin);
    RowTexts texts;
    // Steps a lane group at a time; the last group of a chunk may be smaller.
    for (std::uint64_t first = begin; first < end; first += kBatchLanes) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBatchLanes, end - first));
      const auto group = trace_beam_photons(beam, design, first, n);
      for (std::size_t l = 0; l < n; ++l) {
        count_status(counts, group[l].path.status);
        // format_path_row returns the position after its row, so the returned pointer marks how
        // far the chunk was filled.
        rows = format_path_row(rows, group[l].photon, group[l].path, group[l].throughput, texts);
      }
    }
    return rows;
  };
  return write_chunks_in_order(chunk_count(count), fill, file, workspace, written);
}

ExitCode run_trace(const TraceOptions& options, std::ostream& out, std::ostream& err) {
  if (options.print_design) return print_design(*options.print_design, out, err);

  auto read = read_design_file(*options.design_file);
  // Checked before the read error, so a read cut short by a signal exits with the signal's code
  // rather than as a read failure.
  if (stop_signal() != 0) return exit_code_for_signal(stop_signal());  // it waited on a FIFO
  if (const auto* error = std::get_if<DesignError>(&read)) {
    err << error->message << '\n';
    return error->unreadable ? ExitCode::failure : ExitCode::usage_error;
  }
  // Checked before set_up_trace and before any output is opened, so a refused run leaves every
  // file as it was.
  if (const auto clash = clashing_outputs(options, std::get<Design>(read))) {
    err << *clash << '\n';
    return ExitCode::usage_error;
  }
  auto setup_or_refusal = set_up_trace(std::move(std::get<Design>(read)), options);
  if (const auto* refusal = std::get_if<TraceRefusal>(&setup_or_refusal)) {
    // A refusal after a stop signal carries no message, so nothing is printed for it.
    if (!refusal->message.empty()) err << refusal->message << '\n';
    return refusal->exit_code;
  }
  const TraceSetup& setup = std::get<TraceSetup>(setup_or_refusal);
  const Design& design = setup.design;
  const DesignBeam* beam = &setup.beam;
  // The SVG is written before the path file is started; asking for one from a design without
  // facets is a usage error.
  if (options.dish_svg) {
    if (!design.facets) {
      err << "--dish-svg: " << printable(*options.design_file) << " has no facets to draw\n";
      return ExitCode::usage_error;
    }
    if (!write_output_file(*options.dish_svg, dish_svg(design))) {
      if (stop_signal() != 0) return exit_code_for_signal(stop_signal());
      write_cannot_write(err, printable(*options.dish_svg));
      return ExitCode::failure;
    }
  }

  // Everything the run needs is had before the file is opened.
  const std::uint64_t chunks = chunk_count(options.photon_count);
  // The thread count defaults to the usable CPUs; the workspace is allocated before the path file
  // is started, so running out of memory leaves no partial file.
  auto workspace = allocate_chunk_workspace(chunks, options.threads.value_or(usable_cpus()));
  if (!workspace) {
    err << kNoMemoryMessage;
    return ExitCode::failure;
  }
  const bool to_standard_output = options.output_path == "-";
  auto started =
      to_standard_output ? start_standard_output_path_file(err) : start_path_file(options.output_path, err, true);
  if (const auto* code = std::get_if<ExitCode>(&started)) return *code;
  PathFile& file = std::get<PathFile>(started);

  // The rows or the JSON on standard output: the summary goes to standard error.
  std::ostream& summary = to_standard_output || options.json_file == "-" ? err : out;
  // Progress is shown only when not quiet and when the rows are not on standard output.
  ProgressLine progress = progress_line(options.photon_count, !options.quiet && !to_standard_output);
  // The callback turns chunks done into photons done, clamped to the beam's count because the last
  // chunk may be short.
  const auto written = finish_path_file(
      file, trace_beam(*beam, design, file, *workspace,
                       [&](std::uint64_t done) { show_progress(progress, std::min(done * kChunkRows, beam->beam.count)); }),
      err);
  clear_progress(progress);
  // No counts means the path file was not completed; its exit code is returned and no report is
  // made.
  if (!written.counts) return written.exit_code;

  const TraceReport report = trace_report(setup, options, *written.counts);
  // The JSON is written only once the path file is complete, and before the summary.
  if (options.json_file && !write_output_file(*options.json_file, trace_json(report))) {
    if (stop_signal() != 0) return exit_code_for_signal(stop_signal());  // it waited on a FIFO
    write_cannot_write(err, printable(*options.json_file));
    return ExitCode::failure;
  }
  // The stream chosen above: standard error whenever the rows or the JSON take standard output.
  write_trace_summary(summary, report);
  return finish_summary(summary, err);
}

}  // namespace raylume
