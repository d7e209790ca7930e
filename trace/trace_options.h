#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "model/command_line.h"

namespace raylume {

// raylume_trace's command line: a design file and the options it shares with
// raylume_vadi, which mean the same; or a built-in design to print.
struct TraceOptions {
  std::optional<std::string> design_file;
  std::optional<std::string> print_design;
  std::uint64_t photon_count = 10000;
  std::string output_path = "trace_paths.csv";
  double field_x_deg = 0.0;
  double field_y_deg = 0.0;
  double wavelength_nm = 400.0;
  std::optional<std::uint64_t> threads;  // default: the CPUs this process may run on
  std::optional<double> focal_plane_z_m;  // moves the design's focal surface, for this run
  // The photons' wavelengths: wavelength_nm for all of them, or each its own
  // from a spectrum file or from Cherenkov light between two limits.
  bool wavelength_given = false;
  std::optional<std::string> spectrum_file;
  std::optional<std::pair<double, double>> cherenkov_nm;
  std::optional<std::string> json_file;  // the summary as JSON as well ("-": standard output)
  bool quiet = false;                    // no progress line on a terminal
  std::optional<std::string> dish_svg;   // also draws a segmented primary, seen from its focus
};

inline constexpr std::uint64_t kMostThreads = 1024;

inline constexpr std::string_view kTraceUsage =
    "Usage: raylume_trace DESIGN.toml [--photons N] [--output paths.csv] [--field-x-deg D]\n"
    "                     [--field-y-deg D] [--wavelength-nm D] [--threads N]\n"
    "                     [--focal-plane-z-m Z] [--spectrum FILE | --cherenkov-nm FROM,TO]\n"
    "                     [--json FILE] [--quiet] [--dish-svg FILE]\n"
    "       raylume_trace --print-design LST|MST|SST|SCT\n"
    "Trace a parallel beam of photons through the telescope of a design file, with its\n"
    "obscurations, on every core; or print a built-in design as a design file.\n"
    "--output - writes the paths to standard output and the summary to standard error;\n"
    "--dish-svg also draws a segmented primary as seen from its focus.\n";

inline constexpr std::string_view kPrintDesignMessage = "--print-design must be one of LST, MST, SST, SCT\n";

// Reads the arguments after the program name: one design file and the
// options in any order, or --print-design alone. The last occurrence wins.
CommandLine<TraceOptions> read_trace_command_line(std::span<const std::string_view> args);

}  // namespace raylume
