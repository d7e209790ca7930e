#include "trace/trace_options.h"

namespace raylume {
namespace {

using Rule = OptionRule<TraceOptions>;

constexpr auto kRules = with_tracer_options(std::array<Rule, 2>{{
    {"--threads", true,
     [](TraceOptions& o, std::string_view v) {
       std::uint64_t threads = 0;
       if (!store_count(threads, v) || threads > kMostThreads) return false;
       o.threads = threads;
       return true;
     }},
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

// A design file to trace, or a design to print, not both.
bool names_one_design(const TraceOptions& options) {
  return options.design_file.has_value() != options.print_design.has_value();
}

}  // namespace

CommandLine<TraceOptions> read_trace_command_line(std::span<const std::string_view> args) {
  return read_command_line(args, CommandLineRules<TraceOptions>{kRules, take_design_file, names_one_design});
}

}  // namespace raylume
