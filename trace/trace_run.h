#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <ostream>
#include <span>
#include <vector>

#include "model/exit_code.h"
#include "model/path_file.h"
#include "model/path_run.h"
#include "model/sampling.h"
#include "trace/design_file.h"
#include "trace/trace_options.h"

namespace raylume {

// The CPUs this process may run on, from its affinity mask, so that a batch
// job's allocation is respected; at least 1.
std::uint64_t usable_cpus();

// Photons are traced and their rows formatted in chunks of this many, each
// chunk into a buffer of its thread's own (kMaxRowBytes a row: 2 MiB).
inline constexpr std::size_t kChunkRows = 1024;

// One thread's share: its rows buffer and its counts.
struct Worker {
  std::unique_ptr<char[]> rows;
  StatusCounts counts;
};

// What a run on several threads needs, had before its file is opened: a
// worker for each thread (no more than there are chunks) and room for the
// threads. Nothing when memory is short.
struct TraceWorkspace {
  std::vector<Worker> workers;
  std::vector<std::thread> pool;
};
std::optional<TraceWorkspace> allocate_workspace(std::uint64_t photons, std::uint64_t threads);

// Traces every photon of the beam (each made in the chunk that traces it)
// through the design on the workspace's threads and
// writes the rows to the file in photon order, so that the file is the same
// bytes for every thread count. Chunk k goes to thread k mod threads (those
// the system let start); a thread writes its chunk when all before it are
// written. A failed write or a stop signal stops every thread at its next
// chunk. The counts of a complete run.
TracedRun trace_in_parallel(const ParallelBeam& beam, const Design& design, PathFile& file,
                            TraceWorkspace& workspace);

// One whole run of raylume_trace: prints a design, or reads one, traces it
// and writes the path file and the summary. Returns the exit code: 0, 1 for
// a file that cannot be read or written or photons that cannot be made, 2
// for a design that breaks a rule (the message names file, line and column)
// or an unknown built-in design, 128 + N after signal N.
ExitCode run_trace(const TraceOptions& options, std::ostream& out, std::ostream& err);

}  // namespace raylume
