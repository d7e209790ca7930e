#pragma once

namespace raylume {

// A running sum that carries the rounding error of every addition with it
// (Neumaier's compensated summation): its value is within about one rounding
// of the exact sum of the terms, however many there are, where a plain sum of
// n terms drifts by up to n roundings. raylume_psf sums every weight, time and
// distance this way, so that its figures do not change with the photon count
// for the same light.
struct PreciseSum {
  double sum = 0.0;
  double compensation = 0.0;  // the roundings the additions to sum have lost
};

void add(PreciseSum& sum, double term);

// The sum of the terms added. A sum beyond the largest double is not finite
// (an infinity or a NaN), as a plain sum would be.
double value(const PreciseSum& sum);

}  // namespace raylume
