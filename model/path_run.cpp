#include "model/path_run.h"

namespace raylume {

void write_detected_line(std::ostream& out, std::uint64_t detected, std::uint64_t requested) {
  const double percent = static_cast<double>(detected) * 100.0 / static_cast<double>(requested);
  out << "  detected: " << detected << " (" << percent << "%)\n";
}

void write_paths_line(std::ostream& out, std::string_view path) { out << "  paths: " << path << '\n'; }

void write_cannot_write(std::ostream& err, std::string_view path) { err << "Cannot write " << path << '\n'; }

ExitCode finish_summary(std::ostream& out, std::ostream& err) {
  out.flush();
  if (out) return ExitCode::complete;
  err << "Cannot write the summary to standard output; the path file is complete\n";
  return ExitCode::failure;
}

}  // namespace raylume
