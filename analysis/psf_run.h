#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analysis/psf.h"
#include "analysis/psf_options.h"
#include "analysis/psf_report.h"
#include "model/exit_code.h"
#include "model/path_file.h"

namespace raylume {

// Why the reading of a path file ended early: the file could not be read,
// it is no valid path file (the one-line message says what is wrong, and
// where: "NAME:LINE: ..." for the header and every row), or the reading was
// asked to stop (no message). Callers tell them apart by kind, never by the
// words of the message, which hold the file's name.
struct PathReadFailure {
  enum class Kind { unreadable, invalid, stopped };
  Kind kind = Kind::invalid;
  std::string message;
};

// The failure of a path file that cannot be opened or read: "Cannot read NAME".
PathReadFailure unreadable_path_file(std::string_view shown_name);

// Reads every row of a path file, checking its header, and hands each to
// `row`. Nothing when it is a valid path file. `between`, when given, is
// asked every kRowsBetweenChecks rows whether to go on (the Python module's
// Ctrl-C); a no ends the reading as stopped.
inline constexpr std::uint64_t kRowsBetweenChecks = 65536;
// `row` may refuse a row, saying why: the message then gets the row's place.
std::optional<PathReadFailure> read_path_rows(PathFileReader& reader, std::string_view shown_name,
                                              const std::function<std::optional<std::string>(const PathRow&)>& row,
                                              const std::function<bool()>& between = {});

// The checks raylume_psf makes of a row beyond its text, and of the sums
// after the last row: a weight and a throughput that are shares of light,
// sums a double holds. Nothing when they pass; else what is wrong.
std::optional<std::string> row_share_fault(const PathRow& row);
std::optional<std::string> tally_sum_fault(const PsfTally& tally);

// Reads the whole path file into the tally. Nothing when it is a valid path
// file; otherwise why not, as read_path_rows says it (the sums a double
// cannot hold make it invalid too). `between` as for read_path_rows.
std::optional<PathReadFailure> tally_path_file(PathFileReader& reader, std::string_view shown_name, PsfTally& tally,
                                               const std::function<bool()>& between = {});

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
