#include "prescription/vadi_options.h"

#include "model/command_line.h"

namespace raylume {
namespace {

using Rule = OptionRule<PrescriptionOptions>;

// Every option takes a value; there are no flags and no help option.
constexpr Rule kRules[] = {
    {"--telescope", true,
     [](PrescriptionOptions& o, std::string_view v) {
       o.telescope = std::string(v);  // checked only when the run looks the design up
       return true;
     }},
    {"--output", true,
     [](PrescriptionOptions& o, std::string_view v) {
       o.output_path = std::string(v);
       return true;
     }},
    {"--photons", true, [](PrescriptionOptions& o, std::string_view v) { return store_count(o.photon_count, v); }},
    {"--field-x-deg", true, [](PrescriptionOptions& o, std::string_view v) { return store_real(o.field_x_deg, v); }},
    {"--field-y-deg", true, [](PrescriptionOptions& o, std::string_view v) { return store_real(o.field_y_deg, v); }},
    {"--wavelength-nm", true,
     [](PrescriptionOptions& o, std::string_view v) { return store_real(o.wavelength_nm, v, is_positive); }},
};

}  // namespace

std::optional<PrescriptionOptions> read_vadi_command_line(std::span<const std::string_view> args) {
  return options_or_nothing(read_command_line(args, CommandLineRules<PrescriptionOptions>{kRules}));
}

}  // namespace raylume
