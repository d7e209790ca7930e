#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "model/exit_code.h"
#include "model/path_file.h"
#include "model/path_run.h"
#include "prescription/design_file.h"
#include "prescription/trace_options.h"

namespace raylume {

// The CPUs this process may run on, from its affinity mask, so that a batch
// job's allocation is respected; at least 1.
std::uint64_t usable_cpus();

// Photons are traced and their rows formatted in chunks of this many, each
// chunk into a buffer of its thread's own (kMaxRowBytes a row: 2 MiB).
inline constexpr std::size_t kChunkRows = 4096;

// Traces every photon through the design on `threads` threads and writes the
// rows to the file in photon order, so that the file is the same bytes for
// every thread count. Chunk k goes to thread k mod threads; a thread writes
// its chunk when all before it are written. A failed write or a stop signal
// stops every thread at its next chunk. The counts of a complete run.
TracedRun trace_in_parallel(std::span<const SourcePhoton> photons, const Design& design, PathFile& file,
                            std::uint64_t threads);

// One whole run of raylume_trace: prints a design, or reads one, traces it
// and writes the path file and the summary. Returns the exit code: 0, 1 for
// a file that cannot be read or written or photons that cannot be made, 2
// for a design that breaks a rule (the message names file, line and column)
// or an unknown built-in design, 128 + N after signal N.
ExitCode run_trace(const TraceOptions& options, std::ostream& out, std::ostream& err);

}  // namespace raylume
