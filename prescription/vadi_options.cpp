#include "prescription/vadi_options.h"

#include "model/parse.h"

namespace raylume {

std::optional<PrescriptionOptions> read_vadi_command_line(std::span<const std::string_view> args) {
  PrescriptionOptions options;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return std::nullopt;
    const std::string_view name = args[i];
    const std::string_view value = args[i + 1];
    if (name == "--telescope") {
      options.telescope = std::string(value);
    } else if (name == "--output") {
      options.output_path = std::string(value);
    } else if (name == "--photons") {
      const auto count = parse_photon_count(value);
      if (!count) return std::nullopt;
      options.photon_count = *count;
    } else if (name == "--field-x-deg" || name == "--field-y-deg") {
      const auto angle = parse_real_option(value);
      if (!angle) return std::nullopt;
      (name == "--field-x-deg" ? options.field_x_deg : options.field_y_deg) = *angle;
    } else if (name == "--wavelength-nm") {
      const auto wavelength = parse_real_option(value);
      if (!wavelength || !(*wavelength > 0.0)) return std::nullopt;
      options.wavelength_nm = *wavelength;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace raylume
