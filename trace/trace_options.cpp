#include "trace/trace_options.h"

#include <cmath>

namespace raylume {
namespace {

using Rule = OptionRule<TraceOptions>;

// Two wavelengths "FROM,TO" with 0 < FROM < TO.
bool store_wavelength_range(TraceOptions& o, std::string_view v) {
  const std::size_t comma = v.find(',');
  if (comma == std::string_view::npos) return false;
  double from = 0.0;
  double to = 0.0;
  if (!store_real(from, v.substr(0, comma)) || !store_real(to, v.substr(comma + 1))) return false;
  // 1 / FROM must be a double too: the spectrum is sampled through it.
  if (!(from > 0.0) || !(to > from) || !std::isfinite(1.0 / from)) return false;
  o.cherenkov_nm = std::pair{from, to};
  return true;
}

// The table's own --wavelength-nm, --field-x-deg and --field-y-deg come
// after the shared ones and replace them: the wavelength with a note that it
// was given, which a spectrum may not be given with; the angles below 90
// degrees, where a beam still comes from above.
// A field angle below 90 degrees either way: the beam comes from above.
bool is_field_angle(double degrees) { return degrees > -90.0 && degrees < 90.0; }

constexpr auto kRules = with_tracer_options(std::array<Rule, 11>{{
    {"--field-x-deg", true, [](TraceOptions& o, std::string_view v) { return store_real(o.field_x_deg, v, is_field_angle); },
     "--field-x-deg: must be a finite number of degrees between -90 and 90"},
    {"--field-y-deg", true, [](TraceOptions& o, std::string_view v) { return store_real(o.field_y_deg, v, is_field_angle); },
     "--field-y-deg: must be a finite number of degrees between -90 and 90"},
    {"--json", true,
     [](TraceOptions& o, std::string_view v) {
       o.json_file = std::string(v);
       return !v.empty();
     },
     "--json: must name a file, or - for standard output"},
    {"--quiet", false,
     [](TraceOptions& o, std::string_view) {
       o.quiet = true;
       return true;
     }},
    {"--wavelength-nm", true,
     [](TraceOptions& o, std::string_view v) {
       o.wavelength_given = true;
       return store_real(o.wavelength_nm, v, is_positive);
     },
     "--wavelength-nm: must be a finite number greater than 0"},
    {"--spectrum", true,
     [](TraceOptions& o, std::string_view v) {
       o.spectrum_file = std::string(v);
       return !v.empty();
     },
     "--spectrum: must name a file"},
    {"--cherenkov-nm", true, store_wavelength_range,
     "--cherenkov-nm: must be two wavelengths FROM,TO in nm with 0 < FROM < TO"},
    {"--threads", true,
     [](TraceOptions& o, std::string_view v) {
       std::uint64_t threads = 0;
       if (!store_count(threads, v) || threads > kMostThreads) return false;
       o.threads = threads;
       return true;
     },
     "--threads: must be a whole number from 1 to 1024"},
    {"--focal-plane-z-m", true,
     [](TraceOptions& o, std::string_view v) {
       double z = 0.0;
       if (!store_real(z, v)) return false;
       o.focal_plane_z_m = z;
       return true;
     },
     "--focal-plane-z-m: must be a finite number"},
    {"--dish-svg", true,
     [](TraceOptions& o, std::string_view v) {
       o.dish_svg = std::string(v);
       return !v.empty() && v != "-";
     },
     "--dish-svg: must name a file"},
    {"--print-design", true,
     [](TraceOptions& o, std::string_view v) {
       o.print_design = std::string(v);
       return true;
     }},
}});

bool take_design_file(TraceOptions& options, std::string_view argument) {
  if (options.design_file) return false;
  options.design_file = std::string(argument);
  return true;
}

}  // namespace

CommandLine<TraceOptions> read_trace_command_line(std::span<const std::string_view> args) {
  auto command = read_command_line(args, CommandLineRules<TraceOptions>{kRules, take_design_file});
  const auto* options = std::get_if<TraceOptions>(&command);
  if (options == nullptr) return command;
  // A design file to trace, or a built-in design to print, and nothing with it.
  if (options->print_design) {
    if (options->design_file || args.size() != 2) {
      return UsageError{"--print-design: goes alone; it prints a design and traces nothing"};
    }
  } else if (!options->design_file) {
    return UsageError{"no design file: raylume_trace DESIGN.toml [options]"};
  }
  const int wavelength_sources = int{options->wavelength_given} + int{options->spectrum_file.has_value()} +
                                 int{options->cherenkov_nm.has_value()};
  if (wavelength_sources > 1) {
    return UsageError{"--wavelength-nm, --spectrum and --cherenkov-nm: give one of them, not several"};
  }
  if (options->output_path == "-" && options->json_file == "-") {
    return UsageError{"--output and --json: both name standard output; give one of them a file"};
  }
  return command;
}

}  // namespace raylume
