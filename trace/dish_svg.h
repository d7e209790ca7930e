#pragma once

#include <string>

#include "trace/design.h"

namespace raylume {

// A segmented primary as the focus sees it: every facet's outline, on its
// surface as built, drawn at the angles from the axis at which it lies seen
// from the focus (x to the right, y up, as looking down on the dish), filled
// with a colour for its tilt error (the angle between its normal as built
// and as aimed) on the scale beside it and labelled with its number where
// there is room; the primary's annulus dashed, circles of equal angle, and a
// caption with the facet count, the mirror area, the fill factor and the
// errors. The design must have facets.
std::string dish_svg(const Design& design);

// The facets' share of the primary's annulus.
double fill_factor(const Design& design);

}  // namespace raylume
