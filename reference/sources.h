#pragma once

#include <cstdint>
#include <vector>

#include "model/records.h"

namespace raylume {

// A point source at a finite distance, aiming one photon at each point of the
// spiral over the aperture disc in the plane z = 0.
struct IlluminatorParams {
  Vec3 position;
  double wavelength_nm = 0.0;
  double total_weight = 1.0;  // weight it would emit into the full sphere
};

// A collimated beam with the aperture's cross-section whose directions fill a
// cone of half-angle divergence_rad around the axis.
struct LaserParams {
  Vec3 axis;
  Vec3 origin;
  double divergence_rad = 0.0;
  double wavelength_nm = 0.0;
};

// Each weight is the fraction of an isotropic emission that falls on the
// aim point's share of the aperture. Empty on bad input or when the array
// cannot be allocated; never partial.
std::vector<SourcePhoton> generate_illuminator(std::uint64_t count, const IlluminatorParams& params,
                                               double radius);

// Photon i starts at spiral point i of the cross-section and takes direction
// sample (17 - i) mod count of the same spiral drawn in angle space. Empty on
// bad input or when the array cannot be allocated; never partial.
std::vector<SourcePhoton> generate_laser(std::uint64_t count, const LaserParams& params, double radius);

}  // namespace raylume
