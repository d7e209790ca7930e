/*
 * Places samples on a golden-angle spiral and turns them into parallel-beam photons. parallel_beam
 * checks the inputs and works out the one shared direction; beam_photon then makes photon i alone
 * from that, and generate_parallel_beam collects photons 0 to count - 1 through every_photon.
 * Because each photon depends only on i and the beam, chunks can be made separately.
 */
#include "model/sampling.h"

#include <cmath>

#include "model/ray.h"

namespace raylume {

SpiralStep spiral_step(std::uint64_t i, std::uint64_t count, double extent) {
  // Using i + 0.5 keeps points off the exact centre and rim: for count 4, i = 0 lies at 0.354 of
  // the extent and i = 3 at 0.935. Callers reject count 0 before this division.
  const double r = std::sqrt((static_cast<double>(i) + 0.5) / static_cast<double>(count)) * extent;
  const double a = static_cast<double>(i) * kGoldenFraction;
  // f is the fractional part of the turn, and the angle is 2 pi f: for i = 1, f = 0.618 and the
  // angle is 3.883 rad.
  const double f = a - std::trunc(a);
  return {r, (f + f) * kPi};
}

Vec3 spiral_point(std::uint64_t i, std::uint64_t count, double radius, double height) {
  const SpiralStep step = spiral_step(i, count, radius);
  return {step.distance * std::cos(step.angle_rad), step.distance * std::sin(step.angle_rad), height};
}

bool disc_is_valid(double radius, double height) { return is_valid_length(radius) && std::isfinite(height); }

std::vector<Vec3> sample_disc(std::uint64_t count, double radius, double height) {
  if (count == 0 || !disc_is_valid(radius, height)) return {};
  // An empty result, not an exception, when the memory for count points cannot be had.
  auto points = reserve_exactly<Vec3>(count);
  if (!points) return {};
  for (std::uint64_t i = 0; i < count; ++i) points->push_back(spiral_point(i, count, radius, height));
  return std::move(*points);
}

std::optional<ParallelBeam> parallel_beam(std::uint64_t count, const ParallelBeamParams& params, double radius) {
  if (!std::isfinite(params.wavelength_nm) || !(params.wavelength_nm > 0.0)) return std::nullopt;
  const double tx = std::tan(params.field_x_rad);
  const double ty = std::tan(params.field_y_rad);
  // n is the length of (tx, ty, 1), so u below has unit length and points towards negative z; both
  // fields at 0 give (0, 0, -1).
  const double n = std::sqrt(tx * tx + ty * ty + 1.0);
  if (!is_valid_length(n)) return std::nullopt;
  const Vec3 u{tx / n, ty / n, -1.0 / n};
  if (count == 0 || !disc_is_valid(radius, params.plane_z_m)) return std::nullopt;
  return ParallelBeam{count, params, radius, u};
}

SourcePhoton beam_photon(const ParallelBeam& beam, std::uint64_t i) {
  const Vec3& u = beam.direction;
  const Vec3 p = spiral_point(i, beam.count, beam.radius, beam.params.plane_z_m);
  SourcePhoton photon;
  photon.origin = p;
  photon.direction = u;
  photon.photon_id = i;
  photon.wavelength_nm = beam.params.wavelength_nm;
  // The distance of p from the disc centre along u, divided by c: traced back by that time, every
  // photon lies on the plane through the centre perpendicular to u. Example: u.x = 0.0995 and x =
  // 1 m give 0.332 ns.
  photon.emission_time_ns = (u.x * p.x + u.y * p.y + u.z * (p.z - beam.params.plane_z_m)) / kSpeedOfLight;
  photon.source_weight = 1.0;
  return photon;
}

std::vector<SourcePhoton> generate_parallel_beam(std::uint64_t count, const ParallelBeamParams& params,
                                                 double radius) {
  const auto beam = parallel_beam(count, params, radius);
  if (!beam) return {};
  // The start points are made one at a time rather than kept in a sample
  // list, so the photon array is the only memory that grows with the count.
  return every_photon(count, [&beam](std::uint64_t i) { return std::optional<SourcePhoton>(beam_photon(*beam, i)); });
}

}  // namespace raylume
