#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "analysis/psf.h"
#include "analysis/psf_options.h"
#include "model/exit_code.h"
#include "model/path_file.h"

namespace raylume {

// Reads the whole path file into the tally. Nothing when it is a valid path
// file; otherwise the one-line message that says what is wrong, and where:
// "NAME:LINE: ..." for the header and every row.
std::optional<std::string> tally_path_file(PathFileReader& reader, std::string_view shown_name, PsfTally& tally);

// Reads the path file (standard input for "-"), measures the spot, writes
// the outputs asked for (the curve, the picture, the JSON; "-" is standard
// output) and prints the report on out, or on err when an output went to
// standard output. Returns the exit code: 0; 2 when an output would
// overwrite the path file or another output, or two share standard output
// (nothing is read or written); 1 when the file cannot be read or is not a
// valid path file, or an output or the report cannot be written (the
// message, with file and line, goes to err).
ExitCode run_psf(const PsfOptions& options, std::ostream& out, std::ostream& err);

}  // namespace raylume
