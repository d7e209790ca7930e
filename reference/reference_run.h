#pragma once

#include <ostream>

#include "model/exit_code.h"

#include "reference/reference_options.h"

namespace raylume {

// One whole run of raylume_reference: opens the path file, generates the
// photons, traces and writes each, prints the summary on out. Returns the exit
// code: 0 for a complete run, 1 when the file cannot be opened or written or
// the photons cannot be generated (the message goes to err).
ExitCode run_reference(const ReferenceOptions& options, std::ostream& out, std::ostream& err);

}  // namespace raylume
