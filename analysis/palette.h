#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "model/records.h"

namespace raylume {

// The colours of every picture: the Okabe-Ito set, told apart by most
// colour-blind readers, and the greys of the page.
namespace colour {
inline constexpr std::string_view black = "#000000";
inline constexpr std::string_view orange = "#E69F00";
inline constexpr std::string_view sky_blue = "#56B4E9";
inline constexpr std::string_view green = "#009E73";
inline constexpr std::string_view yellow = "#F0E442";
inline constexpr std::string_view blue = "#0072B2";
inline constexpr std::string_view vermilion = "#D55E00";
inline constexpr std::string_view purple = "#CC79A7";
inline constexpr std::string_view wine = "#882255";
inline constexpr std::string_view grey = "#999999";
inline constexpr std::string_view dark_grey = "#444444";
inline constexpr std::string_view ink = "#222222";
inline constexpr std::string_view frame = "#333333";
inline constexpr std::string_view note = "#555555";
inline constexpr std::string_view grid = "#e3e3e3";
inline constexpr std::string_view ground = "#fcfcfc";
inline constexpr std::string_view white = "#ffffff";
}  // namespace colour

// A path's colour by how it ended, in the order of the status codes.
inline constexpr std::array<std::string_view, kStatusCount> kStatusColour = {
    colour::green,      // detected
    colour::vermilion,  // blocked_camera
    colour::purple,     // blocked_mast
    colour::grey,       // missed_primary
    colour::orange,     // missed_screen
    colour::sky_blue,   // no_detector
    colour::black,      // invalid_input
    colour::blue,       // blocked_obscurer
    colour::yellow,     // escaped_scene
    colour::wine,       // interaction_limit
};

// Codes beyond the table (a path file can hold none today).
inline constexpr std::string_view kUnknownStatusColour = colour::dark_grey;

constexpr std::string_view status_colour(PathStatus status) {
  const auto code = static_cast<std::size_t>(status);
  return code < kStatusCount ? kStatusColour[code] : kUnknownStatusColour;
}

// The spot, the arrival times and the encircled energy: the detected photons.
inline constexpr std::string_view kSpotColour = colour::blue;

}  // namespace raylume
