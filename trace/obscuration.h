#pragma once

#include <optional>
#include <span>

#include "model/geometry.h"

namespace raylume {

// Something in the beam of a design that blocks light: the shapes the
// reference scene is made of, centred on the optical axis.
struct Obscuration {
  enum class Kind { disc, cylinder };
  Kind kind = Kind::disc;
  double center_z_m = 0.0;
  double radius_m = 0.0;
  double inner_radius_m = 0.0;  // disc only: a central hole (0 for none)
  double length_m = 0.0;        // cylinder only: along the axis, both end discs closed
};

// Ray parameter of the nearest crossing with the obscuration, if any lies ahead.
std::optional<double> intersect_obscuration(const Ray& ray, const Obscuration& obscuration);

// The nearest crossing with any of them; on equal distances the first listed.
std::optional<double> intersect_obscurations(const Ray& ray, std::span<const Obscuration> obscurations);

}  // namespace raylume
