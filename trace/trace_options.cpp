#include "trace/trace_options.h"

namespace raylume {
namespace {

using Rule = OptionRule<TraceOptions>;

constexpr auto kRules = with_tracer_options(std::array<Rule, 3>{{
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
  return command;
}

}  // namespace raylume
