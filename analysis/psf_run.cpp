#include "analysis/psf_run.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "analysis/psf.h"
#include "analysis/psf_json.h"
#include "analysis/psf_report.h"
#include "analysis/psf_svg.h"
#include "model/output_file.h"
#include "model/path_file.h"
#include "model/path_run.h"
#include "model/printable_text.h"
#include "model/real_format.h"

namespace raylume {
namespace {

// The encircled-energy curve as CSV.
std::string curve_csv(const std::vector<CurvePoint>& curve) {
  std::string text = "radius_m,enclosed_fraction\n";
  char line[2 * kRealScratchBytes + 2];
  for (const CurvePoint& point : curve) {
    char* end = format_real(line, point.radius_m);
    *end++ = ',';
    end = format_real(end, point.fraction);
    *end++ = '\n';
    text.append(line, end);
  }
  return text;
}

// The same path twice, two paths of one existing file, or two paths that
// lead to the same place once their folders' links are followed.
bool names_same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error) && !error) return true;
  // Made absolute first: a relative path none of whose parts exists stays
  // relative, so that "a" and "./a" would differ.
  const auto place_a = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
  if (error) return false;
  const auto place_b = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
  return !error && place_a == place_b;
}

bool is_standard_stream(const std::string& name) { return name == kStandardStream; }

// A name as messages and the report give it: "-" as the stream it stands for.
std::string shown_input(const std::string& name) {
  return is_standard_stream(name) ? "standard input" : printable(name);
}
std::string shown_output(const std::string& name) {
  return is_standard_stream(name) ? "standard output" : printable(name);
}

// True when the path names the file (or pipe, or device) standard input
// reads: writing there would overwrite, or feed, the path file being read.
bool is_standard_input(const std::string& path) {
  struct stat input {};
  struct stat file {};
  return fstat(STDIN_FILENO, &input) == 0 && stat(path.c_str(), &file) == 0 && input.st_dev == file.st_dev &&
         input.st_ino == file.st_ino;
}

struct Output {
  std::string_view option;
  const std::optional<std::string>* file;
};

// An output that would overwrite the path file, or another output, or share
// standard output with one: one line naming the option, or nothing.
std::optional<std::string> clashing_output(const PsfOptions& options) {
  const Output outputs[] = {{"--svg", &options.svg_file},
                            {"--curve", &options.curve_file},
                            {"--json", &options.json_file},
                            {"--incidence", &options.incidence_file}};
  const std::string& input = *options.paths_file;
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    if (!*outputs[i].file) continue;
    const std::string& file = **outputs[i].file;
    const std::string option(outputs[i].option);
    if (!is_standard_stream(file)) {
      if (is_standard_stream(input) ? is_standard_input(file) : names_same_file(file, input)) {
        return option + ": names the path file being read (" + printable(file) +
               (is_standard_stream(input) ? ", standard input)" : ")");
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (!*outputs[j].file) continue;
      const std::string& other = **outputs[j].file;
      if (is_standard_stream(file) != is_standard_stream(other)) continue;
      if (is_standard_stream(file)) {
        return option + ": names standard output (-), as " + std::string(outputs[j].option) +
               " does; give one of them a file";
      }
      if (names_same_file(file, other)) {
        return option + ": names the same file as " + std::string(outputs[j].option) + " (" + printable(file) + ")";
      }
    }
  }
  return std::nullopt;
}

// True when an output goes to standard output: the report then goes to
// standard error, so that what a pipe carries is that output alone.
bool writes_standard_output(const PsfOptions& options) {
  for (const auto* file : {&options.svg_file, &options.curve_file, &options.json_file, &options.incidence_file}) {
    if (*file && is_standard_stream(**file)) return true;
  }
  return false;
}

std::optional<PathFileReader> open_input(const std::string& name) {
  if (is_standard_stream(name)) return path_reader_of(stdin);
  return open_path_reader(name);
}


}  // namespace

// A weight or a throughput that is no share of light: the collected
// fraction would mean nothing.
std::optional<std::string> row_share_fault(const PathRow& row) {
  if (row.source_weight < 0.0) return "source_weight " + shortest_real_text(row.source_weight) + " is negative";
  if (!(row.throughput >= 0.0 && row.throughput <= 1.0)) {
    return "throughput " + shortest_real_text(row.throughput) + " is not between 0 and 1";
  }
  return std::nullopt;
}

std::optional<std::string> tally_sum_fault(const PsfTally& tally) {
  if (!std::isfinite(value(tally.total_weight)) || !std::isfinite(value(tally.detected_weight)) ||
      !std::isfinite(value(tally.collected_weight))) {
    return "the source weights add up to more than a double can hold";
  }
  return std::nullopt;
}

PathReadFailure unreadable_path_file(std::string_view shown_name) {
  return {PathReadFailure::Kind::unreadable, "Cannot read " + std::string(shown_name)};
}

std::optional<PathReadFailure> read_path_rows(PathFileReader& reader, std::string_view shown_name,
                                              const std::function<std::optional<std::string>(const PathRow&)>& row,
                                              const std::function<bool()>& between) {
  const std::string name(shown_name);
  // What is wrong with the file at the line just read: "NAME:LINE: what".
  const auto invalid_here = [&name, &reader](const std::string& what) {
    return PathReadFailure{PathReadFailure::Kind::invalid, name + ':' + std::to_string(reader.line_number) + ": " + what};
  };
  const std::string_view header = kPathHeader.substr(0, kPathHeader.size() - 1);
  const auto first = next_line(reader);
  if (!first || *first != header || reader.unended) {
    if (read_failed(reader)) return unreadable_path_file(shown_name);
    // Line 1 even for an empty file, which has no line to count.
    return PathReadFailure{PathReadFailure::Kind::invalid,
                           name + ":1: not a path file: the first line is not the path-file header"};
  }
  std::uint64_t until_check = kRowsBetweenChecks;
  while (const auto line = next_line(reader)) {
    // Every row a tracer writes ends with a line feed: a last one without it
    // was cut short, and a number cut short may still read as one.
    if (reader.unended) {
      return invalid_here("malformed row: no line feed at its end (the file is cut short)");
    }
    const auto parsed = parse_path_row(*line);
    if (const auto* error = std::get_if<RowError>(&parsed)) {
      return invalid_here("malformed row: " + error->reason);
    }
    const PathRow& parsed_row = std::get<PathRow>(parsed);
    if (const auto fault = row_share_fault(parsed_row)) {
      return invalid_here("malformed row: " + *fault);
    }
    if (const auto fault = row(parsed_row)) return invalid_here(*fault);
    if (between && --until_check == 0) {
      if (!between()) return PathReadFailure{PathReadFailure::Kind::stopped, {}};
      until_check = kRowsBetweenChecks;
    }
  }
  if (reader.line_too_long) {
    return invalid_here("malformed row: longer than " + std::to_string(kMaxRowBytes) +
                        " bytes, the longest a row can be");
  }
  if (read_failed(reader)) return unreadable_path_file(shown_name);
  return std::nullopt;
}

std::optional<PathReadFailure> tally_path_file(PathFileReader& reader, std::string_view shown_name, PsfTally& tally,
                                               const std::function<bool()>& between) {
  const auto keep = [&tally](const PathRow& row) -> std::optional<std::string> {
    if (tally_row(tally, row)) return std::nullopt;
    // The times are the last column added to: their count is the count of
    // photons kept whole.
    return "not enough memory to keep the detected photons (" + std::to_string(tally.arrival_ns.size()) +
           " kept so far, " + std::to_string(kBytesPerDetectedPhoton) + " bytes each)";
  };
  if (auto failure = read_path_rows(reader, shown_name, keep, between)) return failure;
  if (const auto fault = tally_sum_fault(tally)) {
    return PathReadFailure{PathReadFailure::Kind::invalid, std::string(shown_name) + ": " + *fault};
  }
  return std::nullopt;
}

ExitCode run_psf(const PsfOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& name = *options.paths_file;
  const std::string shown = shown_input(name);
  if (const auto clash = clashing_output(options)) {
    err << *clash << '\n' << kPsfUsagePointer;
    return ExitCode::usage_error;
  }
  auto reader = open_input(name);
  if (!reader) {
    err << unreadable_path_file(shown).message << '\n';
    return ExitCode::failure;
  }
  PsfTally tally;
  if (const auto failure = tally_path_file(*reader, shown, tally)) {
    err << failure->message << '\n';
    return ExitCode::failure;
  }

  PsfSettings settings;
  settings.fraction = options.fraction;
  settings.focal_length_m = options.focal_length_m;
  settings.beam_area_m2 = options.beam_area_m2;
  if (options.pixel_size_m) {
    settings.pixel_grid = PixelGrid{options.pixel_shape.value_or(PixelShape::hexagon), *options.pixel_size_m};
  }
  const PsfMeasures measures = measure_psf(tally, settings);
  if (const auto problem = unmeasurable(measures)) {
    err << shown << ": " << *problem << '\n';
    return ExitCode::failure;
  }
  // Every output is made before any is written, so that a run that fails
  // for lack of memory has written nothing.
  struct Written {
    const std::optional<std::string>* file;
    std::string text;
  };
  const std::string caption = options.title ? printable(*options.title) : "PSF of " + shown;
  Written outputs[] = {
      {&options.curve_file, options.curve_file ? curve_csv(measures.curve) : std::string()},
      {&options.svg_file, options.svg_file ? psf_svg(caption, tally, measures) : std::string()},
      {&options.json_file, options.json_file ? psf_json(name, tally, measures) : std::string()},
      {&options.incidence_file, options.incidence_file ? incidence_csv(measures.incidence) : std::string()},
  };
  for (const Written& output : outputs) {
    if (*output.file && !write_output_file(**output.file, output.text)) {
      write_cannot_write(err, shown_output(**output.file));
      return ExitCode::failure;
    }
  }
  const bool report_to_err = writes_standard_output(options);
  std::ostream& report = report_to_err ? err : out;
  write_psf_report(report, shown, tally, measures);
  report.flush();
  if (!report) {
    // Nothing may say so when standard error is the stream that failed;
    // the exit code still does.
    err << "Cannot write the report to " << (report_to_err ? "standard error" : "standard output") << '\n';
    return ExitCode::failure;
  }
  return ExitCode::complete;
}

}  // namespace raylume
