#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "model/command_line.h"

namespace raylume {

struct PsfOptions {
  std::optional<std::string> paths_file;  // always present once the command line is read
  double fraction = 0.8;
  std::optional<std::string> svg_file;
};

inline constexpr std::string_view kPsfUsage =
    "Usage: raylume_psf PATHS.csv [--fraction F] [--svg FILE]\n"
    "Measure the spot that the detected photons of a path file make in the focal plane:\n"
    "counts per status, detected fraction and weight, centroid, RMS radius and the\n"
    "radius that holds the fraction F (default 0.8) of them. --svg draws the spot\n"
    "diagram and a side view of the paths.\n";

inline constexpr std::string_view kFractionMessage = "--fraction must be a number greater than 0 and at most 1\n";

// What the command line asks for: options, a usage error, or a bad value.
using PsfCommand = CommandLine<PsfOptions>;

// Reads the arguments after the program name: one path file and the options,
// in any order; the last occurrence of an option wins.
PsfCommand read_psf_command_line(std::span<const std::string_view> args);

}  // namespace raylume
