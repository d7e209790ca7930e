/*
 * Reads raylume_trace's arguments with a table in which each option has a function that stores its
 * value in TraceOptions. A bare argument is taken as the design file. The final check requires
 * exactly one of a design file or --print-design. read_trace_command_line passes these three parts
 * to the shared reader.
 */
#include "prescription/trace_options.h"

namespace raylume {
namespace {

using Rule = OptionRule<TraceOptions>;

constexpr Rule kRules[] = {
    {"--photons", true, [](TraceOptions& o, std::string_view v) { return store_count(o.photon_count, v); }},
    {"--output", true,
     [](TraceOptions& o, std::string_view v) {
       o.output_path = std::string(v);
       return true;
     }},
    {"--field-x-deg", true, [](TraceOptions& o, std::string_view v) { return store_real(o.field_x_deg, v); }},
    {"--field-y-deg", true, [](TraceOptions& o, std::string_view v) { return store_real(o.field_y_deg, v); }},
    {"--wavelength-nm", true,
     [](TraceOptions& o, std::string_view v) { return store_real(o.wavelength_nm, v, is_positive); }},
    {"--threads", true,
     [](TraceOptions& o, std::string_view v) {
       std::uint64_t threads = 0;
       // threads is set only when the option is given and its count does not exceed kMostThreads,
       // so an absent option leaves it empty.
       if (!store_count(threads, v) || threads > kMostThreads) return false;
       o.threads = threads;
       return true;
     }},
    {"--print-design", true,
     [](TraceOptions& o, std::string_view v) {
       o.print_design = std::string(v);
       return true;
     }},
};

bool take_design_file(TraceOptions& options, std::string_view argument) {
  // A second bare argument is refused rather than replacing the first.
  if (options.design_file) return false;
  options.design_file = std::string(argument);
  return true;
}

// A design file to trace, or a design to print, not both.
bool names_one_design(const TraceOptions& options) {
  // Comparing the two presence flags with != is true only when exactly one is present.
  return options.design_file.has_value() != options.print_design.has_value();
}

}  // namespace

CommandLine<TraceOptions> read_trace_command_line(std::span<const std::string_view> args) {
  return read_command_line(args, CommandLineRules<TraceOptions>{kRules, take_design_file, names_one_design});
}

}  // namespace raylume
