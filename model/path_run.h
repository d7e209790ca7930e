#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <ostream>
#include <string_view>
#include <variant>
#include <vector>

#include "model/exit_code.h"
#include "model/path_file.h"
#include "model/records.h"
#include "model/stop_signals.h"

namespace raylume {

// The summary's shared lines: "  detected: D (P%)" with P = D * 100 / N in
// doubles and six significant digits, and "  paths: PATH" as the user wrote it.
void write_detected_line(std::ostream& out, std::uint64_t detected, std::uint64_t requested);
void write_paths_line(std::ostream& out, std::string_view path);

// The summary's "  status_word: N" line for every status other than detected
// that occurred, in code order, then "  unknown: N" for codes beyond the table.
void write_status_lines(std::ostream& out, const StatusCounts& counts);

// The message for a path file that cannot be opened or written.
void write_cannot_write(std::ostream& err, std::string_view path);

// How the loop over the photons ended.
enum class RunEnd { complete, write_failed, stopped };

struct TracedRun {
  StatusCounts counts;
  RunEnd end = RunEnd::complete;
};

// One photon traced by a tracer that leaves the wavelength at 400, given its
// own: the path of its row.
template <class Trace>
PhotonPath trace_source_photon(const SourcePhoton& photon, Trace&& trace) {
  PhotonPath path = trace(photon);
  path.wavelength_nm = photon.wavelength_nm;  // the trace leaves it at 400
  return path;
}

// The loop both programs share: each photon, in array order, is traced, given
// its wavelength, counted and written at once; no path outlives its row. The
// loop stops at the first failed write, since nothing traced after it could
// reach the file, and at a stop signal.
template <class Trace>
TracedRun trace_to_path_file(const std::vector<SourcePhoton>& photons, PathFile& file, Trace&& trace) {
  TracedRun run;
  for (const SourcePhoton& photon : photons) {
    if (stop_signal() != 0) {
      run.end = RunEnd::stopped;
      return run;
    }
    const PhotonPath path = trace_source_photon(photon, trace);
    count_status(run.counts, path.status);
    if (!write_path_row(file, photon, path)) {
      run.end = RunEnd::write_failed;
      return run;
    }
  }
  return run;
}

// trace_to_path_file for a trace of several photons at once: trace_batch(in,
// out) fills out[i] with photon in[i]'s path for up to Lanes photons. The rows,
// the counts and where the loop stops are those of trace_to_path_file; at most
// Lanes - 1 photons are traced ahead of a stop and never written.
template <std::size_t Lanes, class TraceBatch>
TracedRun trace_batches_to_path_file(const std::vector<SourcePhoton>& photons, PathFile& file,
                                     TraceBatch&& trace_batch) {
  TracedRun run;
  std::array<PhotonPath, Lanes> paths;
  for (std::size_t begin = 0; begin < photons.size(); begin += Lanes) {
    const std::size_t n = std::min(Lanes, photons.size() - begin);
    const std::span<const SourcePhoton> batch(photons.data() + begin, n);
    if (stop_signal() != 0) {
      run.end = RunEnd::stopped;
      return run;
    }
    trace_batch(batch, std::span<PhotonPath>(paths.data(), n));
    for (std::size_t i = 0; i < n; ++i) {
      if (i > 0 && stop_signal() != 0) {
        run.end = RunEnd::stopped;
        return run;
      }
      PhotonPath& path = paths[i];
      path.wavelength_nm = batch[i].wavelength_nm;  // the trace leaves it at 400
      count_status(run.counts, path.status);
      if (!write_path_row(file, batch[i], path)) {
        run.end = RunEnd::write_failed;
        return run;
      }
    }
  }
  return run;
}

// The counts of a run whose file is whole, or the exit code of one that is
// not: 1 for a failed write ("Cannot write PATH" on err), 128 + the signal for
// a stop signal. Either way a partial regular file is removed.
struct WrittenPaths {
  std::optional<StatusCounts> counts;
  ExitCode exit_code = ExitCode::complete;
};

// The run's first steps with its file, shared by every tracer: the write
// buffer (had first, so that nothing is touched when memory is short), the
// file, its header. When memory is short or the file cannot be opened, the
// exit code instead, with the message on err; 128 + N when signal N ended
// an open that was waiting (a FIFO nobody reads), without a message. With
// printable_name the messages show the path as printable() writes it.
std::variant<PathFile, ExitCode> start_path_file(const std::string& path, std::ostream& err, bool printable_name = false);

// The same on standard output (the path "-" of raylume_trace).
std::variant<PathFile, ExitCode> start_standard_output_path_file(std::ostream& err);

// The run's last step with its file: closes a whole one, and discards a
// partial one, after a stop signal or a failed write (the message on err).
// A write that failed because a stop signal interrupted it counts as the
// signal's.
WrittenPaths finish_path_file(PathFile& file, const TracedRun& run, std::ostream& err);

// The run's last steps, shared by the single-threaded drivers: trace and
// write every photon, then close the file.
template <class Trace>
WrittenPaths write_traced_paths(const std::vector<SourcePhoton>& photons, PathFile& file, std::ostream& err,
                                Trace&& trace) {
  return finish_path_file(file, trace_to_path_file(photons, file, trace), err);
}

// write_traced_paths with a trace of up to Lanes photons at once.
template <std::size_t Lanes, class TraceBatch>
WrittenPaths write_batch_traced_paths(const std::vector<SourcePhoton>& photons, PathFile& file, std::ostream& err,
                                      TraceBatch&& trace_batch) {
  return finish_path_file(file, trace_batches_to_path_file<Lanes>(photons, file, trace_batch), err);
}

// The exit code once the summary has been written to out: 0, or 1 when it
// could not be (standard output closed or full); the path file is whole
// either way, and the message says so.
ExitCode finish_summary(std::ostream& out, std::ostream& err);

}  // namespace raylume
