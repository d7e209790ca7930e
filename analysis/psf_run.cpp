#include "analysis/psf_run.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "analysis/path_reader.h"
#include "analysis/printable_text.h"
#include "analysis/psf.h"
#include "analysis/psf_report.h"
#include "analysis/psf_svg.h"
#include "model/path_file.h"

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

int run_psf(const PsfOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& name = options.paths_file;
  const std::string shown = printable(name);
  if (options.svg_file && names_same_file(*options.svg_file, name)) {
    err << "--svg names the path file being read: " << shown << '\n';
    return 1;
  }
  auto reader = open_path_reader(name);
  if (!reader) {
    err << "Cannot read " << shown << '\n';
    return 1;
  }
  const std::string_view header = kPathHeader.substr(0, kPathHeader.size() - 1);
  const auto first = next_line(*reader);
  if (!first || *first != header) {
    if (read_failed(*reader)) {
      err << "Cannot read " << shown << '\n';
    } else {
      err << shown << ":1: not a path file: the first line is not the path-file header\n";
    }
    return 1;
  }

  PsfTally tally;
  while (const auto line = next_line(*reader)) {
    const auto parsed = parse_path_row(*line);
    if (const auto* error = std::get_if<RowError>(&parsed)) {
      err << shown << ':' << reader->line_number << ": malformed row: " << error->reason << '\n';
      return 1;
    }
    tally_row(tally, std::get<PathRow>(parsed));
  }
  if (reader->line_too_long) {
    err << shown << ':' << reader->line_number << ": malformed row: longer than " << kMaxLineBytes
        << " bytes, the longest a row can be\n";
    return 1;
  }
  if (read_failed(*reader)) {
    err << "Cannot read " << shown << '\n';
    return 1;
  }
  if (!std::isfinite(tally.total_weight) || !std::isfinite(tally.detected_weight)) {
    err << shown << ": the source weights add up to more than a double can hold\n";
    return 1;
  }

  const auto spot = measure_spot(tally, options.fraction);
  if (spot && !spot_is_finite(*spot)) {
    err << shown << ": the spot is too wide to measure in doubles\n";
    return 1;
  }
  if (options.svg_file && !write_text_file(*options.svg_file, psf_svg(shown, tally, spot))) {
    write_cannot_write(err, printable(*options.svg_file));
    return 1;
  }
  write_psf_report(out, shown, tally, spot, options.fraction);
  return 0;
}

}  // namespace raylume
