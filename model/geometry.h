#pragma once

#include <optional>

#include "model/ray.h"
#include "model/vec3.h"

namespace raylume {

// Where a ray meets a surface: its ray parameter (a distance, for a unit
// direction), the point, and the unit normal there.
struct SurfaceHit {
  double t;
  Vec3 point;
  Vec3 normal;  // unit; +z side on an aspheric surface, away from the centre on a sphere
};

// Ray parameter of the crossing with the lower half of the sphere of the given
// radius centred at (0, 0, center_z), the cap that holds its lowest point. The
// ray's direction must be a unit vector. The upper half is no surface: a ray
// from above passes through it. The parameter counts only when finite.
std::optional<double> intersect_sphere_cap(const Ray& ray, double center_z, double radius);

// Unit normal of that sphere at a point on it, pointing away from its centre.
std::optional<Vec3> sphere_normal(const Vec3& point, double center_z);

// True when the point lies over the disc of this radius about the axis:
// x^2 + y^2 <= radius^2, with no tolerance added.
bool within_disc(const Vec3& point, double radius);

// Ray parameter of the crossing with the disc of this radius about the axis
// in the plane z = height: the plane crossing of intersect_plane_z, then
// within_disc. A radius that is no valid length is no disc.
std::optional<double> intersect_disc_z(const Ray& ray, double height, double radius);

// Nearest ray parameter at which the ray meets the closed cylinder (side and
// both end discs) with axis from a to b; any direction length. A ray starting
// inside reports its exit. On equal distances the side wins, then end a.
std::optional<double> intersect_capped_cylinder(const Ray& ray, const Vec3& a, const Vec3& b, double radius);

}  // namespace raylume
