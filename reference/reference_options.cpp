#include "reference/reference_options.h"

#include <array>

#include "model/parse.h"

namespace raylume {
namespace {

constexpr std::array<std::string_view, 3> kSourceWords = {"star", "illuminator", "laser"};

std::optional<SourceKind> find_source_kind(std::string_view word) {
  for (std::size_t k = 0; k < kSourceWords.size(); ++k) {
    if (word == kSourceWords[k]) return static_cast<SourceKind>(k);
  }
  return std::nullopt;
}

enum class RealCondition { any, positive, not_negative };

struct RealOption {
  std::string_view name;
  double ReferenceOptions::*field;
  RealCondition condition;
};

constexpr std::array<RealOption, 5> kRealOptions = {{
    {"--distance-m", &ReferenceOptions::distance_m, RealCondition::positive},
    {"--field-x-deg", &ReferenceOptions::field_x_deg, RealCondition::any},
    {"--field-y-deg", &ReferenceOptions::field_y_deg, RealCondition::any},
    {"--wavelength-nm", &ReferenceOptions::wavelength_nm, RealCondition::positive},
    {"--divergence-deg", &ReferenceOptions::divergence_deg, RealCondition::not_negative},
}};

// Plain comparisons, so -0 is not positive but is not negative either.
bool meets(double value, RealCondition condition) {
  switch (condition) {
    case RealCondition::positive: return value > 0.0;
    case RealCondition::not_negative: return value >= 0.0;
    case RealCondition::any: break;
  }
  return true;
}

const RealOption* find_real_option(std::string_view name) {
  for (const RealOption& option : kRealOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

std::string_view source_word(SourceKind kind) { return kSourceWords[static_cast<std::size_t>(kind)]; }

std::optional<ReferenceOptions> read_reference_command_line(std::span<const std::string_view> args) {
  ReferenceOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view name = args[i];
    if (name == "--no-structure") {
      options.structure_enabled = false;
      continue;
    }
    // Every other option takes the next argument as its value, whatever it
    // looks like.
    if (i + 1 >= args.size()) return std::nullopt;
    const std::string_view value = args[++i];
    if (name == "--photons") {
      const auto count = parse_photon_count(value);
      if (!count) return std::nullopt;
      options.photon_count = *count;
    } else if (name == "--output") {
      options.output_path = std::string(value);
    } else if (name == "--source") {
      const auto kind = find_source_kind(value);
      if (!kind) return std::nullopt;
      options.source = *kind;
    } else if (const RealOption* option = find_real_option(name)) {
      const auto real = parse_real_option(value);
      if (!real || !meets(*real, option->condition)) return std::nullopt;
      options.*(option->field) = *real;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace raylume
