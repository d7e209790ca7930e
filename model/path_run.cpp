/*
 * Writes the run summary's lines and opens and closes the path file around a run. The two start
 * functions get the write buffer first, then the file, then write its header; the tracing loop
 * writes rows into that file; finish_path_file then closes it or discards it according to how the
 * loop ended. finish_summary is the last call, checking that the summary reached standard output.
 * Every failure becomes an exit code, and a stop signal outranks a failed open or write.
 */
#include "model/path_run.h"

#include "model/printable_text.h"
#include "model/program_main.h"

namespace raylume {

void write_detected_line(std::ostream& out, std::uint64_t detected, std::uint64_t requested) {
  // The percentage is formed in doubles: 3 detected of 8 requested gives 300 / 8 = 37.5, printed
  // as 37.5%.
  const double percent = static_cast<double>(detected) * 100.0 / static_cast<double>(requested);
  out << "  detected: " << detected << " (" << percent << "%)\n";
}

void write_paths_line(std::ostream& out, std::string_view path) { out << "  paths: " << path << '\n'; }

void write_status_lines(std::ostream& out, const StatusCounts& counts) {
  for (std::size_t code = 0; code < kStatusCount; ++code) {
    const auto status = static_cast<PathStatus>(code);
    // Detected statuses are left to the detected line, and statuses that never occurred print
    // nothing.
    if (is_detected(status) || counts.by_status[code] == 0) continue;
    out << "  " << status_word(status) << ": " << counts.by_status[code] << '\n';
  }
  if (counts.unknown > 0) out << "  unknown: " << counts.unknown << '\n';
}

void write_cannot_write(std::ostream& err, std::string_view path) { err << "Cannot write " << path << '\n'; }

std::variant<PathFile, ExitCode> start_path_file(const std::string& path, std::ostream& err, bool printable_name) {
  auto buffer = allocate_path_buffer();
  if (!buffer) {
    err << kNoMemoryMessage;
    return ExitCode::failure;
  }
  auto file = open_path_file(path, std::move(buffer));
  if (!file) {
    // An open ended by a stop signal returns 128 + the signal and prints no message.
    if (stop_signal() != 0) return exit_code_for_signal(stop_signal());
    write_cannot_write(err, printable_name ? printable(path) : path);
    return ExitCode::failure;
  }
  // shown stays empty without printable_name, and finish_path_file then quotes path as given.
  if (printable_name) file->shown = printable(path);
  write_path_header(*file);
  return std::move(*file);
}

std::variant<PathFile, ExitCode> start_standard_output_path_file(std::ostream& err) {
  auto buffer = allocate_path_buffer();
  if (!buffer) {
    err << kNoMemoryMessage;
    return ExitCode::failure;
  }
  PathFile file = standard_output_path_file("-", std::move(buffer));
  write_path_header(file);
  return file;
}

WrittenPaths finish_path_file(PathFile& file, const TracedRun& run, std::ostream& err) {
  // A write that failed while a stop signal is pending is taken as the signal's, not reported as a
  // write error.
  if (run.end == RunEnd::stopped || (run.end == RunEnd::write_failed && stop_signal() != 0)) {
    discard_path_file(file);
    return {std::nullopt, exit_code_for_signal(stop_signal())};
  }
  // A failed close is treated like a failed write: the partial file is removed before the message.
  if (run.end == RunEnd::write_failed || !close_path_file(file)) {
    discard_path_file(file);
    write_cannot_write(err, file.shown.empty() ? file.path : file.shown);
    return {std::nullopt, ExitCode::failure};
  }
  return {run.counts, ExitCode::complete};
}

ExitCode finish_summary(std::ostream& out, std::ostream& err) {
  out.flush();
  // Flushing first makes a buffered write that failed show up in the stream's state.
  if (out) return ExitCode::complete;
  err << "Cannot write the summary to standard output; the path file is complete\n";
  return ExitCode::failure;
}

}  // namespace raylume
