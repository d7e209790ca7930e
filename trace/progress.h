#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace raylume {

// One line on a terminal that tells how far a long run has come: photons
// done of all, the rate, and the time left. It is redrawn in place at most
// four times a second and cleared when the run ends, so that nothing of it
// stays on the screen or reaches a file.
struct ProgressLine {
  std::FILE* terminal = nullptr;  // nothing: no line is shown
  std::uint64_t total = 0;
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point drawn;
  bool shown = false;
};

// A line on standard error when it is a terminal, and `wanted`; otherwise
// one that shows nothing.
ProgressLine progress_line(std::uint64_t total, bool wanted);

void show_progress(ProgressLine& line, std::uint64_t done);
void clear_progress(ProgressLine& line);

}  // namespace raylume
