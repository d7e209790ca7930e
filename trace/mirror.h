#pragma once

#include <optional>

#include "model/geometry.h"
#include "model/ray.h"
#include "prescription/surface.h"
#include "prescription/telescopes.h"
#include "trace/reflectivity.h"

namespace raylume {

// The conic part of a mirror's sag: the surface of revolution with radius
// of curvature R at its vertex and conic constant K,
//   z(r) = r^2 / (R (1 + sqrt(1 - (1 + K) r^2 / R^2))),
// which rises away from the axis for R > 0 and falls for R < 0. K = 0 is a
// sphere, -1 a paraboloid, below -1 a hyperboloid, between -1 and 0 a
// prolate ellipsoid, above 0 an oblate one.
struct ConicSag {
  double curvature_radius_m = 0.0;
  double conic_constant = 0.0;
};

// A mirror of revolution about the axis as raylume_trace traces it: the
// surface z = vertex_z_m + sag(r) over inner_radius_m <= r <= outer_radius_m.
// The sag is the exact sphere cap of sphere_radius_m (a primary only, as
// raylume_vadi traces its sphere), or the conic plus the polynomial, or the
// polynomial alone (raylume_vadi's aspheres).
struct Mirror {
  double vertex_z_m = 0.0;
  double inner_radius_m = 0.0;
  double outer_radius_m = 0.0;
  std::optional<double> sphere_radius_m;
  std::optional<ConicSag> conic;
  SagPolynomial sag;  // {} with norm radius 1: no polynomial terms
  Reflectivity reflectivity;
};

// The built-in mirrors as mirrors.
Mirror mirror_of(const PrimaryMirror& primary);
Mirror mirror_of(const AsphericSurface& surface);

// Height and slope dz/dr of the mirror's sag above its vertex at radius r,
// whether or not r lies on the annulus; NaN where the surface has no point
// (beyond a sphere's or an ellipsoid's edge).
SagValue mirror_sag(const Mirror& mirror, double r);

// A mirror of the polynomial alone as raylume_vadi's asphere, which
// intersect_mirror searches as raylume_vadi does; nothing for a sphere or a
// conic.
std::optional<AsphericSurface> polynomial_surface(const Mirror& mirror);

// The crossing of the ray (a unit direction) with the mirror within its
// annulus, and the normal there. The sphere and the polynomial alone are
// found exactly as raylume_vadi finds them, to the last bit; a conic by
// Newton's method on its exact sag, from the vertex plane.
std::optional<SurfaceHit> intersect_mirror(const Ray& ray, const Mirror& mirror);

// The same mirror with its annulus opened to the whole surface (from the
// axis out to `reach`): for the rays paraxial optics follows through a hole.
Mirror without_annulus(Mirror mirror, double reach);

}  // namespace raylume
