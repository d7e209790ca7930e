#include "analysis/real_column.h"

#include <new>

namespace raylume {

bool append(RealColumn& column, double value) {
  const std::size_t at = column.count & (kColumnBlockValues - 1);
  if (at == 0 && column.count >> kColumnBlockBits == column.blocks.size()) {
    // Without exceptions: when memory is this short, even the exception
    // that would report it may not be made.
    std::unique_ptr<double[]> block(new (std::nothrow) double[kColumnBlockValues]);
    if (!block) return false;
    column.blocks.push_back(std::move(block));
  }
  column.blocks.back()[at] = value;
  ++column.count;
  return true;
}

std::vector<double> values_of(const RealColumn& column) {
  std::vector<double> values(column.count);
  for (std::size_t i = 0; i < column.count; ++i) values[i] = column[i];
  return values;
}

}  // namespace raylume
