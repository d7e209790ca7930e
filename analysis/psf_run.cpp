#include "analysis/psf_run.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "analysis/psf.h"
#include "analysis/psf_report.h"
#include "analysis/psf_svg.h"
#include "model/path_file.h"
#include "model/path_run.h"
#include "model/printable_text.h"

namespace raylume {
namespace {

bool write_text_file(const std::string& path, const std::string& text) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  return std::fclose(file.release()) == 0 && written;
}

// The same path twice, or two paths of one existing file.
bool names_same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

std::optional<std::string> tally_path_file(PathFileReader& reader, std::string_view shown_name, PsfTally& tally) {
  const std::string name(shown_name);
  const std::string_view header = kPathHeader.substr(0, kPathHeader.size() - 1);
  const auto first = next_line(reader);
  if (!first || *first != header) {
    if (read_failed(reader)) return "Cannot read " + name;
    return name + ":1: not a path file: the first line is not the path-file header";
  }
  while (const auto line = next_line(reader)) {
    const auto parsed = parse_path_row(*line);
    if (const auto* error = std::get_if<RowError>(&parsed)) {
      return name + ':' + std::to_string(reader.line_number) + ": malformed row: " + error->reason;
    }
    tally_row(tally, std::get<PathRow>(parsed));
  }
  if (reader.line_too_long) {
    return name + ':' + std::to_string(reader.line_number) + ": malformed row: longer than " +
           std::to_string(kMaxRowBytes) + " bytes, the longest a row can be";
  }
  if (read_failed(reader)) return "Cannot read " + name;
  if (!std::isfinite(tally.total_weight) || !std::isfinite(tally.detected_weight)) {
    return name + ": the source weights add up to more than a double can hold";
  }
  return std::nullopt;
}

ExitCode run_psf(const PsfOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& name = *options.paths_file;
  const std::string shown = printable(name);
  if (options.svg_file && names_same_file(*options.svg_file, name)) {
    err << "--svg names the path file being read: " << shown << '\n';
    return ExitCode::failure;
  }
  auto reader = open_path_reader(name);
  if (!reader) {
    err << "Cannot read " << shown << '\n';
    return ExitCode::failure;
  }
  PsfTally tally;
  if (const auto failure = tally_path_file(*reader, shown, tally)) {
    err << *failure << '\n';
    return ExitCode::failure;
  }

  const auto spot = measure_spot(tally, options.fraction);
  if (spot && !spot_is_finite(*spot)) {
    err << shown << ": the spot is too wide to measure in doubles\n";
    return ExitCode::failure;
  }
  if (options.svg_file && !write_text_file(*options.svg_file, psf_svg(shown, tally, spot))) {
    write_cannot_write(err, printable(*options.svg_file));
    return ExitCode::failure;
  }
  write_psf_report(out, shown, tally, spot, options.fraction);
  return ExitCode::complete;
}

}  // namespace raylume
