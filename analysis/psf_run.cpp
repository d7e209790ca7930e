#include "analysis/psf_run.h"

#include <cstdio>
#include <memory>

#include "analysis/path_reader.h"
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

}  // namespace

int run_psf(const PsfOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& name = options.paths_file;
  auto reader = open_path_reader(name);
  if (!reader) {
    err << "Cannot read " << name << '\n';
    return 1;
  }
  const std::string_view header = kPathHeader.substr(0, kPathHeader.size() - 1);
  const auto first = next_line(*reader);
  if (!first || *first != header) {
    if (read_failed(*reader)) {
      err << "Cannot read " << name << '\n';
    } else {
      err << name << ":1: not a path file: the first line is not the path-file header\n";
    }
    return 1;
  }

  PsfTally tally;
  while (const auto line = next_line(*reader)) {
    const auto parsed = parse_path_row(*line);
    if (const auto* error = std::get_if<RowError>(&parsed)) {
      err << name << ':' << reader->line_number << ": malformed row: " << error->reason << '\n';
      return 1;
    }
    tally_row(tally, std::get<PathRow>(parsed));
  }
  if (read_failed(*reader)) {
    err << "Cannot read " << name << '\n';
    return 1;
  }

  const auto spot = measure_spot(tally, options.fraction);
  if (options.svg_file && !write_text_file(*options.svg_file, psf_svg(name, tally, spot))) {
    write_cannot_write(err, *options.svg_file);
    return 1;
  }
  write_psf_report(out, name, tally, spot, options.fraction);
  return 0;
}

}  // namespace raylume
