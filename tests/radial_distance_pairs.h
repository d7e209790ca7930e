// The pairs radial_distance is compared with the C library's hypot on, by the
// unit test and by the long check.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>

namespace raylume::testing {

inline constexpr int kPairKinds = 5;

// One pair of a kind: 0, a ray's place in metres (within 10 m of the axis);
// 1, the same with one side near zero; 2, log-uniform magnitudes of either
// sign from 1e-150 to 1e150 on each side; 3, two nearly equal sides; 4, any
// bit patterns (NaNs, infinities and subnormals among them).
inline std::pair<double, double> random_pair(int kind, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> power(-150.0, 150.0);
  switch (kind) {
    case 0:
      return {10.0 * unit(random), 10.0 * unit(random)};
    case 1:
      return {10.0 * unit(random), 1e-9 * unit(random)};
    case 2:
      return {unit(random) * std::pow(10.0, power(random)), unit(random) * std::pow(10.0, power(random))};
    case 3: {
      const double x = 10.0 * unit(random);
      return {x, x * (1.0 + 1e-8 * unit(random))};
    }
    default:
      return {std::bit_cast<double>(random()), std::bit_cast<double>(random())};
  }
}

// The same double, NaNs of any payload counting as equal.
inline bool same_double(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace raylume::testing
