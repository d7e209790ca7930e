#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace raylume {

// A photon count: any number of leading zeros, then decimal digits only, with a
// value from 1 to 2^64 - 1. Anything else (signs, spaces, trailing text) is refused.
std::optional<std::uint64_t> parse_photon_count(std::string_view text);

// A real option value: one whole number as the classic "C" locale reads it,
// with no white space around it, and finite. Anything else is refused.
std::optional<double> parse_real_option(std::string_view text);

}  // namespace raylume
