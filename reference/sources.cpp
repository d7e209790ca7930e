/*
 * Makes illuminator and laser photons in two steps. illuminator_source and laser_source check the
 * parameters once and keep what every photon needs, which for the laser is its unit axis and a
 * cross frame. illuminator_photon and laser_photon then build photon i from that stored source
 * alone. generate_illuminator and generate_laser chain the two steps over every index.
 */
#include "reference/sources.h"

#include <cmath>

#include "model/ray.h"
#include "model/sampling.h"
#include "model/units.h"

namespace raylume {
namespace {

// The laser pairs position sample i with direction sample (17 - i) mod count:
// the direction spiral runs backwards against the position spiral, shifted by
// this fixed offset, so that a photon's direction does not follow from where it
// starts on the beam. The offset is part of every laser path file's digits.
constexpr std::uint64_t kLaserDirectionOffset = 17;

// NaN fails both tests, and so does zero.
bool is_positive_finite(double value) { return std::isfinite(value) && value > 0.0; }

// Two directions across the beam that make an orthonormal frame with u.
struct CrossFrame {
  Vec3 e1;
  Vec3 e2;
};

// The helper is z unless u lies near z, so the cross product never nearly vanishes. Example: u =
// (0, 0, -1) takes helper x, which gives e1 = (0, -1, 0) and e2 = (-1, 0, 0).
std::optional<CrossFrame> cross_frame(const Vec3& u) {
  const Vec3 helper = std::fabs(u.z) < 0.9 ? Vec3{0.0, 0.0, 1.0} : Vec3{1.0, 0.0, 0.0};
  const Vec3 c = cross(u, helper);
  const double c_length = length(c);
  if (!is_valid_length(c_length)) return std::nullopt;
  const Vec3 e1{c.x / c_length, c.y / c_length, c.z / c_length};
  // u and e1 are orthonormal, so their cross product is already of unit length.
  return CrossFrame{e1, cross(u, e1)};
}

}  // namespace

std::optional<Illuminator> illuminator_source(std::uint64_t count, const IlluminatorParams& params, double radius) {
  if (!is_positive_finite(params.wavelength_nm)) return std::nullopt;
  // A zero total weight is accepted and gives zero photon weights; a negative one is refused.
  if (!std::isfinite(params.total_weight) || params.total_weight < 0.0) return std::nullopt;
  if (count == 0 || !disc_is_valid(radius, 0.0)) return std::nullopt;
  return Illuminator{count, params, radius};
}

std::optional<SourcePhoton> illuminator_photon(const Illuminator& source, std::uint64_t i) {
  const IlluminatorParams& params = source.params;
  const double radius = source.radius;
  const double n = static_cast<double>(source.count);
  // The area of the aperture disc, pi r^2, which the n aim points share equally.
  const double area = (radius * kPi) * radius;
  // A direction of zero length means the aim point coincides with the source position.
  const Vec3 d = spiral_point(i, source.count, radius, 0.0) - params.position;
  const double l = length(d);
  if (!is_valid_length(l)) return std::nullopt;
  const Vec3 u = d * (1.0 / l);
  SourcePhoton photon;
  photon.origin = params.position;
  photon.direction = u;
  photon.photon_id = i;
  photon.wavelength_nm = params.wavelength_nm;
  photon.emission_time_ns = 0.0;
  // Weight = (A / n) |u_z| W / (4 pi l^2). Example: source (0, 0, 50), aim point at the origin, r
  // = 6, n = 10000, W = 1 gives 113.1 / 3.1416e8, about 3.6e-7.
  photon.source_weight = (area * std::fabs(u.z) * params.total_weight) / (l * (n * kFourPi * l));
  return photon;
}

std::vector<SourcePhoton> generate_illuminator(std::uint64_t count, const IlluminatorParams& params,
                                               double radius) {
  const auto source = illuminator_source(count, params, radius);
  if (!source) return {};
  return every_photon(count, [&source](std::uint64_t i) { return illuminator_photon(*source, i); });
}

// The divergence must lie in [0, pi/2); the count is checked only after the frame is built.
std::optional<Laser> laser_source(std::uint64_t count, const LaserParams& params, double radius) {
  const double axis_length = length(params.axis);
  const bool origin_finite =
      std::isfinite(params.origin.x) && std::isfinite(params.origin.y) && std::isfinite(params.origin.z);
  if (!is_valid_length(axis_length) || !is_positive_finite(params.wavelength_nm) ||
      !std::isfinite(params.divergence_rad) || params.divergence_rad < 0.0 || !(params.divergence_rad < kHalfPi) ||
      !is_valid_length(radius) || !origin_finite) {
    return std::nullopt;
  }
  // Only the axis direction matters, since its length is divided out.
  const Vec3 u = params.axis * (1.0 / axis_length);
  const auto frame = cross_frame(u);
  if (!frame || count == 0) return std::nullopt;
  return Laser{count, params, radius, u, frame->e1, frame->e2};
}

std::optional<SourcePhoton> laser_photon(const Laser& source, std::uint64_t i) {
  const std::uint64_t count = source.count;
  // (kLaserDirectionOffset - i) mod count, without leaving [0, count).
  const std::uint64_t offset = kLaserDirectionOffset % count;
  // Example: count 10 gives offset 7, so i = 3 yields j = 4, and i = 9 yields 7 + 1 = 8, which
  // equals (7 - 9) mod 10 without an unsigned wrap.
  const std::uint64_t j = offset >= i ? offset - i : offset + (count - i);
  const SpiralStep cone = spiral_step(j, count, source.params.divergence_rad);
  // theta is the angle from the axis and phi the azimuth around it, both taken from the cone
  // spiral.
  const double theta = cone.distance;
  const double phi = cone.angle_rad;
  const Vec3 across = std::cos(phi) * source.e1 + std::sin(phi) * source.e2;
  // d is a unit vector in exact arithmetic; it is divided by its computed length below to remove
  // rounding.
  const Vec3 d = std::cos(theta) * source.direction + std::sin(theta) * across;
  const double d_length = length(d);
  if (!is_valid_length(d_length)) return std::nullopt;

  // The start point lies in the plane through the origin perpendicular to the axis, on a spiral of
  // the beam radius.
  const SpiralStep spot = spiral_step(i, count, source.radius);
  const Vec3 p = source.params.origin + (spot.distance * std::cos(spot.angle_rad)) * source.e1 +
                 (spot.distance * std::sin(spot.angle_rad)) * source.e2;

  SourcePhoton photon;
  photon.origin = p;
  photon.direction = {d.x / d_length, d.y / d_length, d.z / d_length};
  photon.photon_id = i;
  photon.wavelength_nm = source.params.wavelength_nm;
  photon.emission_time_ns = 0.0;
  // Every laser photon has weight 1, unlike the illuminator's solid-angle weights.
  photon.source_weight = 1.0;
  return photon;
}

std::vector<SourcePhoton> generate_laser(std::uint64_t count, const LaserParams& params, double radius) {
  const auto source = laser_source(count, params, radius);
  if (!source) return {};
  return every_photon(count, [&source](std::uint64_t i) { return laser_photon(*source, i); });
}

}  // namespace raylume
