#pragma once

#include <optional>
#include <span>

#include "model/geometry.h"

namespace raylume {

// Something in the beam of a design that blocks light: a disc or a closed
// cylinder centred on the optical axis (a camera, a secondary's back), or a
// rod, a closed cylinder between any two points (a mast, an arm).
struct Obscuration {
  enum class Kind { disc, cylinder, rod };
  Kind kind = Kind::disc;
  double center_z_m = 0.0;      // disc and cylinder
  double radius_m = 0.0;
  double inner_radius_m = 0.0;  // disc only: a central hole (0 for none)
  double length_m = 0.0;        // cylinder only: along the axis, both end discs closed
  Vec3 from_m;                  // rod only: the centres of its two end discs
  Vec3 to_m;
};

// Ray parameter of the nearest crossing with the obscuration, if any lies ahead.
std::optional<double> intersect_obscuration(const Ray& ray, const Obscuration& obscuration);

// The nearest crossing with any of them; on equal distances the first listed.
std::optional<double> intersect_obscurations(const Ray& ray, std::span<const Obscuration> obscurations);

}  // namespace raylume
