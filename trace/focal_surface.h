#pragma once

#include <optional>

#include "model/ray.h"

namespace raylume {

// Where raylume_trace detects light: the plane z = z_m or, with a curvature
// radius Rc, the sphere through (0, 0, z_m) whose centre lies on the axis at
// z_m + Rc (Rc > 0 bends it towards +z away from the axis, as a bowl; Rc < 0
// towards -z). A photon is detected where it meets the surface within
// radius_m of the axis.
struct FocalSurface {
  double z_m = 0.0;
  double radius_m = 0.0;
  std::optional<double> curvature_radius_m;
};

// The ray parameter of the crossing with the focal surface: with the plane
// as raylume_vadi finds it; with the sphere, the nearest crossing ahead on the
// half that holds (0, 0, z_m). Nothing when none lies ahead.
std::optional<double> intersect_focal_surface(const Ray& ray, const FocalSurface& surface);

// The highest point of the surface within the detector's radius.
double focal_surface_top(const FocalSurface& surface);

}  // namespace raylume
