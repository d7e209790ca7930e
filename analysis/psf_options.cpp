#include "analysis/psf_options.h"

namespace raylume {
namespace {

using Rule = OptionRule<PsfOptions>;

constexpr Rule kRules[] = {
    {"--fraction", true,
     [](PsfOptions& o, std::string_view v) {
       return store_real(o.fraction, v, [](double f) { return f > 0.0 && f <= 1.0; });
     },
     kFractionMessage},
    {"--svg", true,
     [](PsfOptions& o, std::string_view v) {
       o.svg_file = std::string(v);
       return true;
     }},
    {"--curve", true,
     [](PsfOptions& o, std::string_view v) {
       o.curve_file = std::string(v);
       return true;
     }},
    {"--focal-length-m", true,
     [](PsfOptions& o, std::string_view v) {
       double f = 0.0;
       if (!store_real(f, v, is_positive)) return false;
       o.focal_length_m = f;
       return true;
     },
     kFocalLengthMessage},
    {"--title", true,
     [](PsfOptions& o, std::string_view v) {
       o.title = std::string(v);
       return true;
     }},
};

// The one path file.
bool take_paths_file(PsfOptions& options, std::string_view argument) {
  if (options.paths_file) return false;
  options.paths_file = std::string(argument);
  return true;
}

bool names_a_paths_file(const PsfOptions& options) { return options.paths_file.has_value(); }

}  // namespace

PsfCommand read_psf_command_line(std::span<const std::string_view> args) {
  return read_command_line(args, CommandLineRules<PsfOptions>{kRules, take_paths_file, names_a_paths_file});
}

}  // namespace raylume
