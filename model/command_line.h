#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

namespace raylume {

// A command line that cannot be read: the program prints its usage text.
// `reason` says what is wrong, for a program that names it (empty when the
// options read do not make a whole command line).
struct UsageError {
  std::string reason;
};

// A value refused with a message of its own rather than the usage text.
struct BadValue {
  std::string_view message;
};

template <class Options>
using CommandLine = std::variant<Options, UsageError, BadValue>;

// One option of a program's table. An option with a value takes the next
// argument, whatever it looks like (it may begin with "--"); `store` puts it in
// the options, or refuses it. A flag's `store` gets an empty value.
template <class Options>
struct OptionRule {
  std::string_view name;
  bool takes_value;
  bool (*store)(Options& options, std::string_view value);
  std::string_view refusal = {};  // a refused value prints this instead of the usage text
};

template <class Options>
struct CommandLineRules {
  std::span<const OptionRule<Options>> options;
  // Takes an argument that is no option, for a program that has such; an
  // argument beginning with "--", and "-h", is never one.
  bool (*positional)(Options& options, std::string_view argument) = nullptr;
  // Whether the options read make a whole command line.
  bool (*complete)(const Options& options) = nullptr;
};

// Reads the arguments after the program name, left to right, against the
// program's table. An option given twice keeps its later value.
template <class Options>
CommandLine<Options> read_command_line(std::span<const std::string_view> args, const CommandLineRules<Options>& rules) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view argument = args[i];
    const OptionRule<Options>* rule = nullptr;
    for (const OptionRule<Options>& candidate : rules.options) {
      if (argument == candidate.name) rule = &candidate;
    }
    if (rule == nullptr) {
      const bool option_like = argument.starts_with("--") || argument == "-h";
      if (option_like) return UsageError{"unknown option " + std::string(argument)};
      if (rules.positional == nullptr || !rules.positional(options, argument)) {
        return UsageError{"unexpected argument " + std::string(argument)};
      }
      continue;
    }
    std::string_view value;
    if (rule->takes_value) {
      if (i + 1 >= args.size()) return UsageError{std::string(rule->name) + ": needs a value"};
      value = args[++i];
    }
    if (!rule->store(options, value)) {
      if (rule->refusal.empty()) return UsageError{std::string(rule->name) + ": refused value " + std::string(value)};
      return BadValue{rule->refusal};
    }
  }
  if (rules.complete != nullptr && !rules.complete(options)) return UsageError{};
  return options;
}

// The command line as options, or nothing for a program whose every refusal is
// a usage error.
template <class Options>
std::optional<Options> options_or_nothing(CommandLine<Options> command) {
  if (auto* options = std::get_if<Options>(&command)) return std::move(*options);
  return std::nullopt;
}

// Stores a photon count that parse_photon_count accepts.
bool store_count(std::uint64_t& field, std::string_view text);

// Stores a real that parse_real_option accepts and, when given, the condition
// holds for (plain comparisons: -0 is not positive, but it is not negative).
bool store_real(double& field, std::string_view text, bool (*condition)(double) = nullptr);

inline bool is_positive(double value) { return value > 0.0; }
inline bool is_not_negative(double value) { return value >= 0.0; }

// The options every tracer takes, with one meaning and one rule each, for an
// options record with the fields photon_count, output_path, field_x_deg,
// field_y_deg and wavelength_nm. A program that names the wrong option
// prints the refusal; the others print their usage text.
template <class Options>
constexpr std::array<OptionRule<Options>, 5> tracer_option_rules() {
  return {{
      {"--photons", true, [](Options& o, std::string_view v) { return store_count(o.photon_count, v); },
       "--photons: must be a whole number from 1 to 18446744073709551615"},
      {"--output", true,
       [](Options& o, std::string_view v) {
         o.output_path = std::string(v);  // used as it stands
         return true;
       }},
      {"--field-x-deg", true, [](Options& o, std::string_view v) { return store_real(o.field_x_deg, v); },
       "--field-x-deg: must be a finite number"},
      {"--field-y-deg", true, [](Options& o, std::string_view v) { return store_real(o.field_y_deg, v); },
       "--field-y-deg: must be a finite number"},
      {"--wavelength-nm", true, [](Options& o, std::string_view v) { return store_real(o.wavelength_nm, v, is_positive); },
       "--wavelength-nm: must be a finite number greater than 0"},
  }};
}

// A program's table: the tracers' common options and its own.
template <class Options, std::size_t N>
constexpr std::array<OptionRule<Options>, 5 + N> with_tracer_options(const std::array<OptionRule<Options>, N>& own) {
  std::array<OptionRule<Options>, 5 + N> table{};
  const auto common = tracer_option_rules<Options>();
  for (std::size_t i = 0; i < 5; ++i) table[i] = common[i];
  for (std::size_t i = 0; i < N; ++i) table[5 + i] = own[i];
  return table;
}

}  // namespace raylume
