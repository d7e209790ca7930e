#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/command_line.h"

namespace raylume {

enum class SourceKind : std::uint8_t { star = 0, illuminator = 1, laser = 2 };

std::string_view source_word(SourceKind kind);

struct ReferenceOptions {
  std::uint64_t photon_count = 10000;
  std::string output_path = "artificial_mst_paths.csv";
  bool structure_enabled = true;
  SourceKind source = SourceKind::star;
  double field_x_deg = 0.0;
  double field_y_deg = 0.0;
  double distance_m = 50.0;
  double divergence_deg = 0.0;
  double wavelength_nm = 400.0;
};

inline constexpr std::string_view kReferenceUsage =
    "Usage: raylume_reference [--photons N] [--output paths.csv] [--no-structure]\n"
    "                    [--source star|illuminator|laser] [--field-x-deg D]\n"
    "                    [--field-y-deg D] [--distance-m D] [--divergence-deg D]\n"
    "                    [--wavelength-nm D]\n"
    "Trace monochromatic artificial photons through a simple MST-inspired spherical\n"
    "mirror, camera shadow and four mast supports.\n";

// The same with the reason of a refusal (the Python module names the option).
CommandLine<ReferenceOptions> read_reference_options(std::span<const std::string_view> args);

// Reads the arguments after the program name, left to right; the last
// occurrence of an option wins. Nothing for any usage error.
std::optional<ReferenceOptions> read_reference_command_line(std::span<const std::string_view> args);

}  // namespace raylume
