#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/command_line.h"

namespace raylume {

struct PrescriptionOptions {
  std::string telescope;  // checked only when the run looks the design up
  std::uint64_t photon_count = 10000;
  std::string output_path = "vadi_paths.csv";
  double field_x_deg = 0.0;
  double field_y_deg = 0.0;
  double wavelength_nm = 400.0;
};

inline constexpr std::string_view kVadiUsage =
    "Usage: raylume_vadi --telescope LST|MST|SST|SCT [--photons N] [--output paths.csv]\n"
    "                     [--field-x-deg D] [--field-y-deg D] [--wavelength-nm D]\n"
    "Trace monochromatic parallel reference photons through an axisymmetric VADI optical prescription.\n";

inline constexpr std::string_view kTelescopeMessage = "--telescope must be one of LST, MST, SST, SCT\n";

// The same with the reason of a refusal (the Python module names the option).
CommandLine<PrescriptionOptions> read_vadi_options(std::span<const std::string_view> args);

// Reads the arguments after the program name: each option name is followed by
// its value; the last occurrence wins. Nothing for any usage error.
std::optional<PrescriptionOptions> read_vadi_command_line(std::span<const std::string_view> args);

}  // namespace raylume
