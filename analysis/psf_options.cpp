#include "analysis/psf_options.h"

#include "model/parse.h"

namespace raylume {

PsfCommand read_psf_command_line(std::span<const std::string_view> args) {
  PsfOptions options;
  bool have_file = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--fraction" || arg == "--svg") {
      if (i + 1 >= args.size()) return PsfUsageError{};
      const std::string_view value = args[++i];
      if (arg == "--svg") {
        options.svg_file = std::string(value);
        continue;
      }
      const auto fraction = parse_real_option(value);
      if (!fraction || !(*fraction > 0.0) || !(*fraction <= 1.0)) return PsfBadValue{kFractionMessage};
      options.fraction = *fraction;
    } else if (arg.starts_with("--") || arg == "-h" || have_file) {
      return PsfUsageError{};
    } else {
      options.paths_file = std::string(arg);
      have_file = true;
    }
  }
  if (!have_file) return PsfUsageError{};
  return options;
}

}  // namespace raylume
