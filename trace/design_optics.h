#pragma once

#include <optional>

#include "model/vec3.h"
#include "trace/design.h"

namespace raylume {

// The first-order optics of a design, from its mirrors alone (no
// obscurations, holes opened, light passing every mirror's back; a
// segmented primary as the paraboloid of its focal length, as which its
// facets are aimed).

// The effective focal length: h / tan(u'), for a ray parallel to the axis at
// a small height h and the angle u' to the axis at which it leaves the last
// mirror. Nothing when the light leaves parallel (or not at all).
std::optional<double> paraxial_focal_length(const Design& design);

// Where the chief ray, the ray of the beam's direction through the
// primary's vertex, meets the focal surface. Nothing when it does not.
std::optional<Vec3> chief_ray_landing(const Design& design, const Vec3& direction);

}  // namespace raylume
