#include "analysis/psf_run.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>
#include <memory>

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
  const auto place_a = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const auto place_b = std::filesystem::weakly_canonical(b, error);
  return !error && place_a == place_b;
}

struct Output {
  std::string_view option;
  const std::optional<std::string>* file;
};

// An output that would overwrite the path file, or another output: one line
// naming the option, or nothing.
std::optional<std::string> clashing_output(const PsfOptions& options) {
  const Output outputs[] = {{"--svg", &options.svg_file}, {"--curve", &options.curve_file},
                            {"--json", &options.json_file}};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    if (!*outputs[i].file) continue;
    const std::string& file = **outputs[i].file;
    if (names_same_file(file, *options.paths_file)) {
      return std::string(outputs[i].option) + ": names the path file being read (" + printable(file) + ")";
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (*outputs[j].file && names_same_file(file, **outputs[j].file)) {
        return std::string(outputs[i].option) + ": names the same file as " + std::string(outputs[j].option) +
               " (" + printable(file) + ")";
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_path_rows(PathFileReader& reader, std::string_view shown_name,
                                          const std::function<void(const PathRow&)>& row,
                                          const std::function<bool()>& between) {
  const std::string name(shown_name);
  const std::string_view header = kPathHeader.substr(0, kPathHeader.size() - 1);
  const auto first = next_line(reader);
  if (!first || *first != header) {
    if (read_failed(reader)) return "Cannot read " + name;
    return name + ":1: not a path file: the first line is not the path-file header";
  }
  std::uint64_t until_check = kRowsBetweenChecks;
  while (const auto line = next_line(reader)) {
    const auto parsed = parse_path_row(*line);
    if (const auto* error = std::get_if<RowError>(&parsed)) {
      return name + ':' + std::to_string(reader.line_number) + ": malformed row: " + error->reason;
    }
    row(std::get<PathRow>(parsed));
    if (between && --until_check == 0) {
      if (!between()) return std::string();
      until_check = kRowsBetweenChecks;
    }
  }
  if (reader.line_too_long) {
    return name + ':' + std::to_string(reader.line_number) + ": malformed row: longer than " +
           std::to_string(kMaxRowBytes) + " bytes, the longest a row can be";
  }
  if (read_failed(reader)) return "Cannot read " + name;
  return std::nullopt;
}

std::optional<std::string> tally_path_file(PathFileReader& reader, std::string_view shown_name, PsfTally& tally) {
  if (auto failure = read_path_rows(reader, shown_name, [&tally](const PathRow& row) { tally_row(tally, row); })) {
    return failure;
  }
  if (!std::isfinite(tally.total_weight) || !std::isfinite(tally.detected_weight)) {
    return std::string(shown_name) + ": the source weights add up to more than a double can hold";
  }
  return std::nullopt;
}

std::variant<PsfFigures, std::string> measure_tally(const PsfTally& tally, double fraction,
                                                    std::optional<double> focal_length_m, std::string_view shown) {
  const std::string name(shown);
  PsfFigures figures;
  PsfMeasures& measures = figures.measures;
  measures.fraction = fraction;
  measures.focal_length_m = focal_length_m;
  measures.spot = measure_spot(tally, fraction);
  if (measures.spot && !spot_is_finite(*measures.spot)) return name + ": the spot is too wide to measure in doubles";
  measures.arrivals = measure_arrivals(tally, fraction);
  if (measures.arrivals && !arrivals_are_finite(*measures.arrivals)) {
    return name + ": the arrival times are too large to measure in doubles";
  }
  if (measures.spot) figures.curve = containment_curve(tally, *measures.spot, kCurvePoints);
  if (!figures.curve.empty() && !std::isfinite(figures.curve.back().radius_m)) {
    return name + ": the spot is too wide to measure in doubles";
  }
  return figures;
}

ExitCode run_psf(const PsfOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& name = *options.paths_file;
  const std::string shown = printable(name);
  if (const auto clash = clashing_output(options)) {
    err << *clash << '\n' << kPsfUsagePointer;
    return ExitCode::usage_error;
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

  auto measured = measure_tally(tally, options.fraction, options.focal_length_m, shown);
  if (const auto* failure = std::get_if<std::string>(&measured)) {
    err << *failure << '\n';
    return ExitCode::failure;
  }
  const PsfMeasures& measures = std::get<PsfFigures>(measured).measures;
  const std::vector<CurvePoint>& curve = std::get<PsfFigures>(measured).curve;
  if (options.curve_file && !write_output_file(*options.curve_file, curve_csv(curve))) {
    write_cannot_write(err, printable(*options.curve_file));
    return ExitCode::failure;
  }
  const std::string caption = options.title ? printable(*options.title) : "PSF of " + shown;
  if (options.svg_file && !write_output_file(*options.svg_file, psf_svg(caption, tally, measures, curve))) {
    write_cannot_write(err, printable(*options.svg_file));
    return ExitCode::failure;
  }
  if (options.json_file && !write_output_file(*options.json_file, psf_json(name, tally, measures))) {
    write_cannot_write(err, printable(*options.json_file));
    return ExitCode::failure;
  }
  write_psf_report(out, shown, tally, measures);
  return ExitCode::complete;
}

}  // namespace raylume
