#include "trace/design_beam.h"

#include <algorithm>
#include <cmath>

#include "model/units.h"

namespace raylume {
namespace {

constexpr int kRimSteps = 4096;

bool is_moved(const DesignBeam& beam) { return beam.center_x_m != 0.0 || beam.center_y_m != 0.0; }

}  // namespace

std::optional<DesignBeam> design_beam(std::uint64_t count, const ParallelBeamParams& params, const Design& design,
                                      const Spectrum* spectrum) {
  const Mirror& primary = design.primary;
  const auto beam = parallel_beam(count, params, primary.outer_radius_m);
  if (!beam) return std::nullopt;
  DesignBeam result{*beam};
  result.spectrum = spectrum;
  const Vec3& u = beam->direction;
  const double tangent = std::hypot(u.x, u.y) / -u.z;
  if (design.beam == BeamStart::filled && tangent > 0.0) {
    // A point of the primary at height z is reached by the photon that
    // started (H - z) tan(angle) back along the beam's sideways direction.
    const double rim_z = primary.vertex_z_m + mirror_sag(primary, primary.outer_radius_m).height;
    const double back = (params.plane_z_m - rim_z) / u.z;
    result.center_x_m = back * u.x;
    result.center_y_m = back * u.y;
    // The rings inside the rim lie deeper or higher, and their circles seen
    // along the beam are shifted by that difference times the tangent.
    double reach = primary.outer_radius_m;
    for (int i = 0; i <= kRimSteps; ++i) {
      const double r = primary.inner_radius_m + (primary.outer_radius_m - primary.inner_radius_m) * i / kRimSteps;
      const double z = primary.vertex_z_m + mirror_sag(primary, r).height;
      reach = std::max(reach, r + std::fabs(rim_z - z) * tangent);
    }
    // Between the steps of the grid the reach may be a little larger still.
    if (reach > primary.outer_radius_m) reach *= 1.0 + 1.0 / kRimSteps;
    result.beam.radius = reach;
  }
  result.area_m2 = kPi * result.beam.radius * result.beam.radius * -u.z;
  return result;
}

SourcePhoton design_beam_photon(const DesignBeam& beam, std::uint64_t i) {
  SourcePhoton photon = beam_photon(beam.beam, i);
  if (beam.spectrum != nullptr) photon.wavelength_nm = spectrum_wavelength(*beam.spectrum, spectrum_share(i));
  if (!is_moved(beam)) return photon;  // raylume_vadi's photon, to the last bit
  photon.origin.x = photon.origin.x + beam.center_x_m;
  photon.origin.y = photon.origin.y + beam.center_y_m;
  const Vec3& u = beam.beam.direction;
  const Vec3& p = photon.origin;
  photon.emission_time_ns = (u.x * p.x + u.y * p.y + u.z * (p.z - beam.beam.params.plane_z_m)) / kSpeedOfLight;
  return photon;
}

}  // namespace raylume
