#pragma once

#include <cstdint>
#include <optional>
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

// The sources' photons one at a time, as the arrays below hold them: the
// checks once, then photon i on its own, so that a caller may make each
// photon where it traces it. Photon i is nothing where it cannot be made
// (an aim point at the source itself, a direction of no length), which
// makes the whole array empty.
struct Illuminator {
  std::uint64_t count;
  IlluminatorParams params;
  double radius;
};
struct Laser {
  std::uint64_t count;
  LaserParams params;
  double radius;
  Vec3 direction;  // the unit axis
  Vec3 e1;         // and two directions across it
  Vec3 e2;
};

// Nothing on bad input.
std::optional<Illuminator> illuminator_source(std::uint64_t count, const IlluminatorParams& params, double radius);
std::optional<Laser> laser_source(std::uint64_t count, const LaserParams& params, double radius);

std::optional<SourcePhoton> illuminator_photon(const Illuminator& source, std::uint64_t i);
std::optional<SourcePhoton> laser_photon(const Laser& source, std::uint64_t i);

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
