#include "trace/trace_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "model/path_format.h"
#include "model/program_main.h"
#include "model/sampling.h"
#include "model/stop_signals.h"
#include "model/units.h"
#include "prescription/prescription_trace.h"

namespace raylume {
namespace {

// The order in which chunks reach the file, shared by the threads.
struct WriteTurn {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t next_chunk = 0;  // the chunk whose rows go to the file next
  bool abandoned = false;      // a write failed or a signal came: no more rows
};

void trace_chunks(const ParallelBeam& beam, const Design& design, PathFile& file, WriteTurn& turn, Worker& worker,
                  std::size_t first_chunk, std::size_t stride) {
  const std::uint64_t chunks = (beam.count + kChunkRows - 1) / kChunkRows;
  for (std::uint64_t chunk = first_chunk; chunk < chunks; chunk += stride) {
    if (stop_signal() != 0) break;
    const std::uint64_t begin = chunk * kChunkRows;
    const std::uint64_t end = std::min<std::uint64_t>(begin + kChunkRows, beam.count);
    char* out = worker.rows.get();
    for (std::uint64_t i = begin; i < end; ++i) {
      // Each photon is made where it is traced, as the whole array would hold it.
      const SourcePhoton photon = beam_photon(beam, i);
      const PhotonPath path = with_photon_identity(
          trace_obscured_photon(photon, photon.photon_id, design.prescription, design.obscurations), photon);
      count_status(worker.counts, path.status);
      out = format_path_row(out, photon, path);
    }
    std::unique_lock lock(turn.mutex);
    turn.changed.wait(lock, [&] { return turn.next_chunk == chunk || turn.abandoned; });
    if (turn.abandoned) return;
    if (stop_signal() != 0 || !write_path_block(file, worker.rows.get(), static_cast<std::size_t>(out - worker.rows.get()))) {
      turn.abandoned = true;
    } else {
      ++turn.next_chunk;
    }
    turn.changed.notify_all();
  }
  // A thread that leaves early (a signal) lets none wait for its chunks.
  std::lock_guard lock(turn.mutex);
  if (stop_signal() != 0) turn.abandoned = true;
  turn.changed.notify_all();
}

void write_summary(std::ostream& out, const TraceOptions& options, const Design& design, const StatusCounts& counts) {
  out << design.name << " reference optical trace: " << options.photon_count << ' ' << options.wavelength_nm
      << "-nm photons\n";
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
  const auto design = find_prescription(name);
  if (!design) {
    err << kPrintDesignMessage;
    return ExitCode::usage_error;
  }
  out << design_file_text(*design);
  out.flush();
  if (out) return ExitCode::complete;
  err << "Cannot write the design to standard output\n";
  return ExitCode::failure;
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

std::optional<TraceWorkspace> allocate_workspace(std::uint64_t photons, std::uint64_t threads) {
  const std::uint64_t chunks = (photons + kChunkRows - 1) / kChunkRows;
  const auto count = static_cast<std::size_t>(std::clamp<std::uint64_t>(threads, 1, std::max<std::uint64_t>(chunks, 1)));
  TraceWorkspace workspace;
  try {
    workspace.workers.resize(count);
    workspace.pool.reserve(count - 1);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  for (Worker& worker : workspace.workers) {
    worker.rows.reset(new (std::nothrow) char[kChunkRows * kMaxRowBytes]);
    if (!worker.rows) return std::nullopt;
  }
  return workspace;
}

TracedRun trace_in_parallel(const ParallelBeam& beam, const Design& design, PathFile& file,
                            TraceWorkspace& workspace) {
  const std::size_t count = workspace.workers.size();
  std::vector<Worker>& workers = workspace.workers;
  std::vector<std::thread>& pool = workspace.pool;
  TracedRun run;
  WriteTurn turn;
  // The threads wait at a gate until it is known how many could be started
  // (the system may refuse some, under a limit): the chunks are dealt out
  // among those alone.
  std::mutex gate_mutex;
  std::condition_variable gate;
  std::optional<std::size_t> started;
  const auto work = [&](std::size_t w) {
    std::size_t stride = 0;
    {
      std::unique_lock lock(gate_mutex);
      gate.wait(lock, [&] { return started.has_value(); });
      stride = *started;
    }
    trace_chunks(beam, design, file, turn, workers[w], w, stride);
  };
  for (std::size_t w = 1; w < count; ++w) {
    try {
      pool.emplace_back(work, w);
    } catch (const std::system_error&) {
      break;
    }
  }
  {
    std::lock_guard lock(gate_mutex);
    started = pool.size() + 1;
  }
  gate.notify_all();
  work(0);  // this thread is worker 0
  for (std::thread& thread : pool) thread.join();
  pool.clear();
  for (const Worker& worker : workers) {
    for (std::size_t code = 0; code < kStatusCount; ++code) run.counts.by_status[code] += worker.counts.by_status[code];
    run.counts.unknown += worker.counts.unknown;
  }
  if (stop_signal() != 0) {
    run.end = RunEnd::stopped;
  } else if (turn.abandoned || file.failed) {
    run.end = RunEnd::write_failed;
  }
  return run;
}

ExitCode run_trace(const TraceOptions& options, std::ostream& out, std::ostream& err) {
  if (options.print_design) return print_design(*options.print_design, out, err);

  auto read = read_design_file(*options.design_file);
  if (const auto* error = std::get_if<DesignError>(&read)) {
    err << error->message << '\n';
    return error->unreadable ? ExitCode::failure : ExitCode::usage_error;
  }
  const Design& design = *std::get<std::unique_ptr<Design>>(read);

  const ParallelBeamParams beam{options.field_x_deg * kDegreesToRadians, options.field_y_deg * kDegreesToRadians,
                                design.start_height_m, options.wavelength_nm};
  // The photons are made chunk by chunk where they are traced, not held
  // all at once: memory does not grow with the count.
  const auto photons = parallel_beam(options.photon_count, beam, design.prescription.primary.outer_radius_m);
  if (!photons) {
    err << "Cannot generate the requested source photons\n";
    return ExitCode::failure;
  }

  // Everything the run needs is had before the file is opened.
  auto workspace = allocate_workspace(options.photon_count, options.threads.value_or(usable_cpus()));
  if (!workspace) {
    err << kNoMemoryMessage;
    return ExitCode::failure;
  }
  auto file = start_path_file(options.output_path, err);
  if (!file) return ExitCode::failure;
  const auto written = finish_path_file(*file, trace_in_parallel(*photons, design, *file, *workspace), err);
  if (!written.counts) return written.exit_code;
  write_summary(out, options, design, *written.counts);
  return finish_summary(out, err);
}

}  // namespace raylume
