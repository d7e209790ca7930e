#pragma once

namespace raylume {

// Physical and angular constants, each the exact double both tracers use:
// the path file's digits depend on these values, not on the ideal numbers.
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kFourPi = 12.566370614359172;
inline constexpr double kDegreesToRadians = 0.017453292519943295;  // pi / 180
inline constexpr double kSpeedOfLight = 0.299792458;               // m/ns

}  // namespace raylume
