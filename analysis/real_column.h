#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace raylume {

// A column of reals that grows a block at a time. Its memory is its values'
// own, 8 bytes each, and never more than one block beyond them: a vector
// that doubles holds up to twice its values, and three times them while it
// moves them, which for the 10^8 points of a long run is gigabytes. A block
// that cannot be had is reported, not thrown, so that a reader can say how
// far it got.
inline constexpr std::size_t kColumnBlockBits = 16;
inline constexpr std::size_t kColumnBlockValues = std::size_t{1} << kColumnBlockBits;  // 512 KiB a block

struct RealColumn {
  std::vector<std::unique_ptr<double[]>> blocks;
  std::size_t count = 0;

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  double operator[](std::size_t i) const { return blocks[i >> kColumnBlockBits][i & (kColumnBlockValues - 1)]; }
};

// Adds the value at the end; false, with nothing added, when memory is short.
[[nodiscard]] bool append(RealColumn& column, double value);

// The values in order, as one vector.
std::vector<double> values_of(const RealColumn& column);

}  // namespace raylume
