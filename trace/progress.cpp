#include "trace/progress.h"

#if defined(__unix__)
#include <unistd.h>
#endif

namespace raylume {
namespace {

constexpr auto kRedraw = std::chrono::milliseconds(250);

// "1.23 M" style: three digits and a unit.
void print_count(std::FILE* out, double count) {
  if (count >= 1e9) {
    std::fprintf(out, "%.3g G", count / 1e9);
  } else if (count >= 1e6) {
    std::fprintf(out, "%.3g M", count / 1e6);
  } else if (count >= 1e3) {
    std::fprintf(out, "%.3g k", count / 1e3);
  } else {
    std::fprintf(out, "%.0f ", count);
  }
}

void print_duration(std::FILE* out, double seconds) {
  if (!(seconds < 1e9)) {
    std::fputs("years", out);
    return;
  }
  const auto whole = static_cast<long long>(seconds + 0.5);
  if (whole >= 3600) {
    std::fprintf(out, "%lld h %02lld min", whole / 3600, whole / 60 % 60);
  } else if (whole >= 60) {
    std::fprintf(out, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    std::fprintf(out, "%lld s", whole);
  }
}

}  // namespace

ProgressLine progress_line(std::uint64_t total, bool wanted) {
  ProgressLine line;
  line.total = total;
  line.started = std::chrono::steady_clock::now();
  line.drawn = line.started;
#if defined(__unix__)
  if (wanted && isatty(STDERR_FILENO) == 1) line.terminal = stderr;
#else
  (void)wanted;
#endif
  return line;
}

void show_progress(ProgressLine& line, std::uint64_t done) {
  if (line.terminal == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - line.drawn < kRedraw) return;
  line.drawn = now;
  line.shown = true;
  const double seconds = std::chrono::duration<double>(now - line.started).count();
  const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
  std::FILE* out = line.terminal;
  std::fputs("\r\033[K  traced ", out);
  print_count(out, static_cast<double>(done));
  std::fputs("of ", out);
  print_count(out, static_cast<double>(line.total));
  std::fprintf(out, "photons (%.0f%%), ", 100.0 * static_cast<double>(done) / static_cast<double>(line.total));
  print_count(out, rate);
  std::fputs("photons/s", out);
  if (rate > 0.0) {
    std::fputs(", ", out);
    print_duration(out, static_cast<double>(line.total - done) / rate);
    std::fputs(" left", out);
  }
  std::fflush(out);
}

void clear_progress(ProgressLine& line) {
  if (line.terminal == nullptr || !line.shown) return;
  std::fputs("\r\033[K", line.terminal);
  std::fflush(line.terminal);
  line.shown = false;
}

}  // namespace raylume
