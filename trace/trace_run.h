#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "model/exit_code.h"
#include "model/path_file.h"
#include "model/path_run.h"
#include "model/sampling.h"
#include "prescription/prescription_batch.h"
#include "trace/design.h"
#include "trace/design_beam.h"
#include "trace/ordered_chunks.h"
#include "trace/spectrum.h"
#include "trace/trace_options.h"
#include "trace/trace_report.h"

namespace raylume {

// A built-in design as --print-design prints it; nothing for an unknown name.
std::optional<std::string> built_in_design_text(std::string_view name);

// The CPUs this process may run on, from its affinity mask, so that a batch
// job's allocation is respected; at least 1.
std::uint64_t usable_cpus();

// A design made ready to trace with a run's options: its focal surface
// moved where the options say, the light of the photons (a spectrum held
// where the beam can point to it for as long as the setup lives) and the
// beam. A run on the command line and the Python module both start here.
struct TraceSetup {
  Design design;
  std::unique_ptr<const Spectrum> spectrum;
  DesignBeam beam;
};

// Why a setup could not be made: the message (empty after a stop signal)
// and the program's exit code.
struct TraceRefusal {
  std::string message;
  ExitCode exit_code = ExitCode::usage_error;
};

std::variant<TraceSetup, TraceRefusal> set_up_trace(Design design, const TraceOptions& options);

// Photon i of a beam, made and traced, with the share of its light that
// arrived: one row of the path file.
struct TracedPhoton {
  SourcePhoton photon;
  PhotonPath path;
  double throughput = 0.0;
};
TracedPhoton trace_beam_photon(const DesignBeam& beam, const Design& design, std::uint64_t i);

// Photons first to first + count - 1 of a beam (count at most kBatchLanes),
// traced side by side: element l is exactly trace_beam_photon(beam, design,
// first + l); the elements from count on are left empty.
std::array<TracedPhoton, kBatchLanes> trace_beam_photons(const DesignBeam& beam, const Design& design,
                                                          std::uint64_t first, std::size_t count);

// What the run tells about itself (its summary and its JSON), once traced.
TraceReport trace_report(const TraceSetup& setup, const TraceOptions& options, const StatusCounts& counts);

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
