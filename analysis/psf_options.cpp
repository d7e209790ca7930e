/*
 * Reads raylume_psf's arguments into PsfOptions using a table of rules. Each option takes the next
 * argument and passes it to its store function; a false from that function becomes the rule's
 * refusal message. An argument not found in the table is the single path file, or a mistyped
 * option if it starts with "--". Two checks need the whole line: that a path file was given, and
 * that --pixel-shape comes with --pixel-size-m. They run after the loop, so the options may come
 * in any order.
 */
#include "analysis/psf_options.h"

#include "model/command_line.h"
#include "model/printable_text.h"

namespace raylume {
namespace {

using Rule = OptionRule<PsfOptions>;

// An output's file name: any text but none.
bool store_file(std::optional<std::string>& field, std::string_view value) {
  // Only an empty name is refused; "-" passes and means standard output.
  if (value.empty()) return false;
  field = std::string(value);
  return true;
}

// A length or an area: a positive real.
bool store_positive(std::optional<double>& field, std::string_view value) {
  // The field is written only after the value passes, and a refusal ends the reading anyway.
  double given = 0.0;
  if (!store_real(given, value, is_positive)) return false;
  field = given;
  return true;
}

// --title takes any text, even an empty one, so it never refuses and has no message.
constexpr Rule kRules[] = {
    {"--fraction", true,
     [](PsfOptions& o, std::string_view v) {
       // 0 is excluded and 1 is allowed; a fraction of 1 asks for the radius that holds all
       // detected photons.
       return store_real(o.fraction, v, [](double f) { return f > 0.0 && f <= 1.0; });
     },
     kFractionMessage},
    {"--svg", true, [](PsfOptions& o, std::string_view v) { return store_file(o.svg_file, v); },
     "--svg: must name a file"},
    {"--curve", true, [](PsfOptions& o, std::string_view v) { return store_file(o.curve_file, v); },
     "--curve: must name a file"},
    {"--json", true, [](PsfOptions& o, std::string_view v) { return store_file(o.json_file, v); },
     "--json: must name a file"},
    {"--incidence", true, [](PsfOptions& o, std::string_view v) { return store_file(o.incidence_file, v); },
     "--incidence: must name a file"},
    {"--focal-length-m", true, [](PsfOptions& o, std::string_view v) { return store_positive(o.focal_length_m, v); },
     kFocalLengthMessage},
    {"--beam-area-m2", true, [](PsfOptions& o, std::string_view v) { return store_positive(o.beam_area_m2, v); },
     kBeamAreaMessage},
    {"--pixel-size-m", true, [](PsfOptions& o, std::string_view v) { return store_positive(o.pixel_size_m, v); },
     kPixelSizeMessage},
    {"--pixel-shape", true,
     [](PsfOptions& o, std::string_view v) {
       // Matches against pixel_shape_word, so the words accepted here are the same words the JSON
       // writes.
       for (const PixelShape shape : {PixelShape::hexagon, PixelShape::square}) {
         if (v != pixel_shape_word(shape)) continue;
         o.pixel_shape = shape;
         return true;
       }
       return false;
     },
     kPixelShapeMessage},
    {"--title", true,
     [](PsfOptions& o, std::string_view v) {
       o.title = std::string(v);
       return true;
     }},
};

}  // namespace

PsfCommand read_psf_command_line(std::span<const std::string_view> args) {
  if (args.empty()) return PsfUsageText{};
  PsfOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view argument = args[i];
    // Help wins only if it comes before an argument that already caused an error to be returned.
    if (argument == "-h" || argument == "--help") return PsfUsageText{};
    const Rule* rule = nullptr;
    for (const Rule& candidate : kRules) {
      if (argument == candidate.name) rule = &candidate;
    }
    if (rule == nullptr) {
      // Anything else beginning with "--" is a mistyped option, not a file
      // name: a path file named so is given as ./--name.
      if (argument.starts_with("--")) {
        return PsfUsageError{printable(argument) + ": no such option"};
      }
      // Two "-" arguments get their own message about standard input, not the general message
      // about a second path file.
      if (options.paths_file && *options.paths_file == kStandardStream && argument == kStandardStream) {
        return PsfUsageError{"-: standard input given twice; raylume_psf reads one path file"};
      }
      if (options.paths_file) {
        return PsfUsageError{printable(argument) + ": a second path file; raylume_psf reads one (" +
                             printable(*options.paths_file) + ")"};
      }
      options.paths_file = std::string(argument);
      continue;
    }
    // The value is taken whatever it looks like, even "--json" or "-". The ++i then steps past it,
    // so the loop does not read it again as an argument.
    if (i + 1 >= args.size()) return PsfUsageError{std::string(rule->name) + ": needs a value"};
    if (!rule->store(options, args[++i])) return PsfUsageError{std::string(rule->refusal)};
  }
  if (!options.paths_file) return PsfUsageError{"no path file given"};
  // A size without a shape is accepted; a shape without a size is refused.
  if (options.pixel_shape && !options.pixel_size_m) {
    return PsfUsageError{"--pixel-shape: needs --pixel-size-m, the pixels' size"};
  }
  return options;
}

}  // namespace raylume
