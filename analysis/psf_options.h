#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "analysis/pixel.h"

namespace raylume {

// "-" names a standard stream: as the path file, standard input; as an
// output, standard output (and the report then goes to standard error).
inline constexpr std::string_view kStandardStream = "-";

struct PsfOptions {
  std::optional<std::string> paths_file;  // always present once the command line is read
  double fraction = 0.8;
  std::optional<std::string> svg_file;
  std::optional<std::string> curve_file;
  std::optional<std::string> json_file;
  std::optional<std::string> incidence_file;
  std::optional<double> focal_length_m;
  std::optional<double> beam_area_m2;
  std::optional<double> pixel_size_m;
  std::optional<PixelShape> pixel_shape;
  std::optional<std::string> title;
};

inline constexpr std::string_view kPsfUsage =
    "Usage: raylume_psf PATHS.csv|- [--fraction F] [--svg FILE] [--curve FILE]\n"
    "                  [--json FILE] [--incidence FILE] [--focal-length-m F]\n"
    "                  [--beam-area-m2 A] [--pixel-size-m S [--pixel-shape hexagon|square]]\n"
    "                  [--title TEXT]\n"
    "Measure the spot that the detected photons of a path file make in the focal plane:\n"
    "counts per status, detected fraction and weight, centroid, RMS radius and the\n"
    "radius that holds the fraction F (default 0.8) of them, and when they arrive:\n"
    "mean, RMS spread and the shortest window holding the fraction F. --svg draws the\n"
    "spot, a side view of the paths, the arrival times and the encircled energy;\n"
    "--curve writes the encircled energy as CSV; --json writes every measure as JSON;\n"
    "--incidence writes the angles at which the photons meet the focal plane as CSV;\n"
    "--focal-length-m also gives the RMS radius and the diameter as angles on the sky;\n"
    "--beam-area-m2 (the tracer's summary states it) gives the effective area;\n"
    "--pixel-size-m gives the spot in pixels of that size (hexagons across the flats,\n"
    "or squares), one centred on the axis;\n"
    "--title sets the picture's caption. The path file - is standard input; one output\n"
    "may be - for standard output, and the report then goes to standard error.\n";

// The line after a usage error's own, on standard error.
inline constexpr std::string_view kPsfUsagePointer = "(raylume_psf --help shows the usage)\n";

inline constexpr std::string_view kFractionMessage = "--fraction: must be a number greater than 0 and at most 1";
inline constexpr std::string_view kFocalLengthMessage = "--focal-length-m: must be a finite number greater than 0";
inline constexpr std::string_view kBeamAreaMessage = "--beam-area-m2: must be a finite number greater than 0";
inline constexpr std::string_view kPixelSizeMessage = "--pixel-size-m: must be a finite number greater than 0";
inline constexpr std::string_view kPixelShapeMessage = "--pixel-shape: must be hexagon or square";

// No arguments, -h or --help: the usage text, on standard output.
struct PsfUsageText {};

// A command line that cannot be run: one line saying what is wrong, naming
// the option (or the argument) at fault, for standard error.
struct PsfUsageError {
  std::string message;
};

using PsfCommand = std::variant<PsfOptions, PsfUsageText, PsfUsageError>;

// Reads the arguments after the program name: one path file and the options,
// in any order; the last occurrence of an option wins. An option's value is
// the next argument, whatever it looks like.
PsfCommand read_psf_command_line(std::span<const std::string_view> args);

}  // namespace raylume
