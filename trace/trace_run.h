#pragma once

#include <cstdint>
#include <ostream>

#include "model/exit_code.h"
#include "model/path_file.h"
#include "model/path_run.h"
#include "model/sampling.h"
#include "trace/design.h"
#include "trace/design_beam.h"
#include "trace/ordered_chunks.h"
#include "trace/trace_options.h"

namespace raylume {

// The CPUs this process may run on, from its affinity mask, so that a batch
// job's allocation is respected; at least 1.
std::uint64_t usable_cpus();

// Traces every photon of the beam through the design on the workspace's
// threads, each made in the chunk that traces it, and writes the rows to the
// file in photon order: the same bytes for every thread count.
TracedRun trace_beam(const DesignBeam& beam, const Design& design, PathFile& file, ChunkWorkspace& workspace,
                     const ChunksWritten& written = {});

// One whole run of raylume_trace: prints a design, or reads one, traces it
// on every core and writes the path file and the summary. Returns the exit
// code: 0, 1 for a file that cannot be read or written or photons that
// cannot be made, 2 for a design that breaks a rule (the message names file,
// line and column), an unknown built-in design or an output that is the
// design file, 128 + N after signal N.
ExitCode run_trace(const TraceOptions& options, std::ostream& out, std::ostream& err);

}  // namespace raylume
