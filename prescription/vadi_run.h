#pragma once

#include <ostream>

#include "model/exit_code.h"

#include "prescription/vadi_options.h"

namespace raylume {

// One whole run of raylume_vadi: looks the design up, generates the parallel
// beam over the primary, opens the path file, traces and writes each photon,
// prints the summary on out. Returns the exit code: 0 for a complete run, 1
// when the photons cannot be generated or the file cannot be opened or
// written, 2 for an unknown telescope (the messages go to err).
ExitCode run_vadi(const PrescriptionOptions& options, std::ostream& out, std::ostream& err);

}  // namespace raylume
