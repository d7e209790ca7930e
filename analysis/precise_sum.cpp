#include "analysis/precise_sum.h"

#include <cmath>

namespace raylume {

void add(PreciseSum& sum, double term) {
  const double total = sum.sum + term;
  // The part of the smaller operand that the addition rounded away, exactly
  // (the two subtractions are exact when taken in this order); the order of
  // operations must not change.
  if (std::fabs(sum.sum) >= std::fabs(term)) {
    sum.compensation += (sum.sum - total) + term;
  } else {
    sum.compensation += (term - total) + sum.sum;
  }
  sum.sum = total;
}

double value(const PreciseSum& sum) { return sum.sum + sum.compensation; }

}  // namespace raylume
