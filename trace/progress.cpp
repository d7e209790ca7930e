/*
 * Turns a run's count of finished photons into one redrawn terminal line on standard error, and
 * erases it at the end. progress_line decides once whether anything is shown: it leaves the
 * terminal pointer empty unless the line is wanted and standard error is a terminal, and the other
 * two functions then return at once. show_progress may be called as often as the caller likes; it
 * redraws only after 250 ms have passed since the last draw and works out the rate and time left
 * from the start time. clear_progress runs after the last show_progress call and erases the line
 * only if one was ever drawn.
 */
#include "trace/progress.h"

#include <array>
#include <string>
#include <utility>

#if defined(__unix__)
#include <unistd.h>
#endif

namespace raylume {
namespace {

// Calls that come sooner than this after the last draw return without printing, so the line is
// redrawn at most four times a second.
constexpr auto kRedraw = std::chrono::milliseconds(250);

// "93.2 k", "1 M", "512": three digits at most and a unit.
std::string count_text(double count) {
  // The units are tried from largest to smallest, and the first one reached wins. The 0.9995
  // threshold matters because %.3g would print 999.96 k as "1e+03 k".
  constexpr std::array<std::pair<double, const char*>, 3> kUnits = {{{1e9, " G"}, {1e6, " M"}, {1e3, " k"}}};
  char text[32];
  for (const auto& [size, unit] : kUnits) {
    // Rounded to three digits, 999.96 k is 1 M.
    if (count >= size * 0.9995) {
      std::snprintf(text, sizeof text, "%.3g%s", count / size, unit);
      return text;
    }
  }
  // Below 999.5, the count is printed whole; 512 prints as "512".
  std::snprintf(text, sizeof text, "%.0f", count);
  return text;
}

void print_duration(std::FILE* out, double seconds) {
  // Written as a negation so that NaN and infinity also print "years". This also keeps the cast
  // below within the range of long long.
  if (!(seconds < 1e9)) {
    std::fputs("years", out);
    return;
  }
  // Rounded to the nearest second before splitting, so 3599.6 s prints as "1 h 00 min", not "59
  // min 60 s".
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
  // Only here does terminal become non-null; otherwise the line stays silent for the whole run.
  if (wanted && isatty(STDERR_FILENO) == 1) line.terminal = stderr;
#else
  (void)wanted;
#endif
  return line;
}

void show_progress(ProgressLine& line, std::uint64_t done) {
  if (line.terminal == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  // drawn starts equal to started, so the first draw comes no sooner than 250 ms into the run.
  if (now - line.drawn < kRedraw) return;
  line.drawn = now;
  line.shown = true;
  const double seconds = std::chrono::duration<double>(now - line.started).count();
  // When no time has passed, the rate is 0, and the time-left part is left off below.
  const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
  std::FILE* out = line.terminal;
  // \r goes back to the start of the line and \033[K erases to its end, so a shorter new text
  // leaves no characters of the old one behind.
  std::fprintf(out, "\r\033[K  traced %s of %s photons (%.0f%%), %s photons/s",
               count_text(static_cast<double>(done)).c_str(), count_text(static_cast<double>(line.total)).c_str(),
               100.0 * static_cast<double>(done) / static_cast<double>(line.total), count_text(rate).c_str());
  if (rate > 0.0) {
    std::fputs(", ", out);
    // The time left is the photons left divided by the rate; 1e6 left at 2e4 photons/s prints "50
    // s".
    print_duration(out, static_cast<double>(line.total - done) / rate);
    std::fputs(" left", out);
  }
  std::fflush(out);
}

void clear_progress(ProgressLine& line) {
  // If the run ends before the first redraw, nothing was drawn, and nothing is written here
  // either.
  if (line.terminal == nullptr || !line.shown) return;
  std::fputs("\r\033[K", line.terminal);
  std::fflush(line.terminal);
  line.shown = false;
}

}  // namespace raylume
