#pragma once

#include <ostream>

#include "analysis/psf_options.h"

namespace raylume {

// Reads the path file, measures the spot, writes the picture if asked and
// prints the report on out. Returns the exit code: 0, or 1 when the file
// cannot be read or is not a valid path file, or the picture cannot be
// written (the message, with file and line, goes to err).
int run_psf(const PsfOptions& options, std::ostream& out, std::ostream& err);

}  // namespace raylume
