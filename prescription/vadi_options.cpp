#include "prescription/vadi_options.h"

#include "model/command_line.h"

namespace raylume {
namespace {

using Rule = OptionRule<PrescriptionOptions>;

// Every option takes a value; there are no flags and no help option.
constexpr auto kRules = with_tracer_options(std::array<Rule, 1>{{
    {"--telescope", true,
     [](PrescriptionOptions& o, std::string_view v) {
       o.telescope = std::string(v);  // checked only when the run looks the design up
       return true;
     }},
}});

}  // namespace

CommandLine<PrescriptionOptions> read_vadi_options(std::span<const std::string_view> args) {
  return read_command_line(args, CommandLineRules<PrescriptionOptions>{kRules});
}

std::optional<PrescriptionOptions> read_vadi_command_line(std::span<const std::string_view> args) {
  return options_or_nothing(read_vadi_options(args));
}

}  // namespace raylume
