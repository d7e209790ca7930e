/*
 * Builds ReferenceOptions from arguments by matching each flag to a rule that sets one field and
 * reports whether its value was accepted; with_tracer_options extends this table before reading.
 */
#include "reference/reference_options.h"

#include <array>

#include "model/command_line.h"

namespace raylume {
namespace {

// The order must follow SourceKind's enumerators, because a word's index is cast straight to the
// enum and back.
constexpr std::array<std::string_view, 3> kSourceWords = {"star", "illuminator", "laser"};

std::optional<SourceKind> find_source_kind(std::string_view word) {
  for (std::size_t k = 0; k < kSourceWords.size(); ++k) {
    // For example, "laser" sits at index 2 and becomes SourceKind value 2.
    if (word == kSourceWords[k]) return static_cast<SourceKind>(k);
  }
  return std::nullopt;
}

using Rule = OptionRule<ReferenceOptions>;

constexpr auto kRules = with_tracer_options(std::array<Rule, 4>{{
    {"--no-structure", false,
     [](ReferenceOptions& o, std::string_view) {
       o.structure_enabled = false;
       return true;
     }},
    {"--source", true,
     [](ReferenceOptions& o, std::string_view v) {
       const auto kind = find_source_kind(v);
       // An unknown word leaves source unchanged and makes the rule return false.
       if (kind) o.source = *kind;
       return kind.has_value();
     }},
    {"--distance-m", true, [](ReferenceOptions& o, std::string_view v) { return store_real(o.distance_m, v, is_positive); }},
    {"--divergence-deg", true,
     [](ReferenceOptions& o, std::string_view v) { return store_real(o.divergence_deg, v, is_not_negative); }},
}});

}  // namespace

// This is the inverse of find_source_kind and indexes the table by the enum's value.
std::string_view source_word(SourceKind kind) { return kSourceWords[static_cast<std::size_t>(kind)]; }

CommandLine<ReferenceOptions> read_reference_options(std::span<const std::string_view> args) {
  return read_command_line(args, CommandLineRules<ReferenceOptions>{kRules});
}

std::optional<ReferenceOptions> read_reference_command_line(std::span<const std::string_view> args) {
  return options_or_nothing(read_reference_options(args));
}

}  // namespace raylume
