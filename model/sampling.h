#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "model/records.h"
#include "model/units.h"

namespace raylume {

// The double nearest (sqrt(5) - 1) / 2: the spiral's turn per point.
inline constexpr double kGoldenFraction = 0.6180339887498949;

// Point i of count on the golden-angle spiral over a disc of the given extent:
// its distance from the centre, in the extent's unit (metres on an aperture,
// radians in the laser's cone of directions), and its angle about the centre.
struct SpiralStep {
  double distance;
  double angle_rad;
};

// Point i of count lies at distance sqrt((i + 0.5) / count) * extent, so each
// point stands for an equal share of the disc's area, and turns by
// kGoldenFraction of a full turn from its predecessor.
SpiralStep spiral_step(std::uint64_t i, std::uint64_t count, double extent);

// Point i of the spiral on the horizontal disc centred on the axis at height.
Vec3 spiral_point(std::uint64_t i, std::uint64_t count, double radius, double height);

// True when a disc of this radius at this height can be sampled.
bool disc_is_valid(double radius, double height);

// count points on the disc, in order; empty for a count of 0 or a bad disc.
// The generators make their points one at a time with spiral_point instead, so
// that no second list grows with the count; this whole list stays as the
// spiral's reference, which the tests check.
std::vector<Vec3> sample_disc(std::uint64_t count, double radius, double height);

struct ParallelBeamParams {
  double field_x_rad = 0.0;
  double field_y_rad = 0.0;
  double plane_z_m = 0.0;
  double wavelength_nm = 0.0;
};

// The parallel beam's photons one at a time: the checks and the common
// direction once, then photon i on its own, exactly as generate_parallel_beam
// makes it. A run on several threads makes each chunk's photons where it
// traces them.
struct ParallelBeam {
  std::uint64_t count;
  ParallelBeamParams params;
  double radius;
  Vec3 direction;
};

// Nothing when the inputs give no photons (as generate_parallel_beam's empty array).
std::optional<ParallelBeam> parallel_beam(std::uint64_t count, const ParallelBeamParams& params, double radius);

SourcePhoton beam_photon(const ParallelBeam& beam, std::uint64_t i);

// A plane wave: count photons starting on the horizontal disc of the given
// radius at plane_z_m, all travelling along the field direction, timed so that
// they lie on one wavefront through the disc centre at time 0. Empty when the
// inputs are bad or the array cannot be allocated.
std::vector<SourcePhoton> generate_parallel_beam(std::uint64_t count, const ParallelBeamParams& params,
                                                 double radius);

// An empty array with room for exactly count elements, or nothing when that
// much memory cannot be had (a count the parser accepts may be far too large).
template <class T>
std::optional<std::vector<T>> reserve_exactly(std::uint64_t count) {
  std::vector<T> items;
  // Asked of malloc first, so that a count that cannot be had is refused
  // without an exception: when memory is that short, even the exception that
  // would report it may not be made.
  if (count > items.max_size()) return std::nullopt;
  void* probe = std::malloc(static_cast<std::size_t>(count) * sizeof(T));
  if (probe == nullptr) return std::nullopt;
  std::free(probe);
  try {
    items.reserve(count);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
  return items;
}

// Photons 0 to count - 1, each made by photon_of(i) (an optional); nothing
// when one cannot be made or the array cannot be allocated: never partial.
template <class PhotonOf>
std::vector<SourcePhoton> every_photon(std::uint64_t count, const PhotonOf& photon_of) {
  auto photons = reserve_exactly<SourcePhoton>(count);
  if (!photons) return {};
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::optional<SourcePhoton> photon = photon_of(i);
    if (!photon) return {};
    photons->push_back(*photon);
  }
  return std::move(*photons);
}

}  // namespace raylume
