/*
 * Makes the photon sets and traced rows that the benchmarks use. Star and laser photons come from
 * fixed source settings, with the laser's divergence turned from degrees to radians; vadi photons
 * are a parallel beam whose x angle is the field and whose third setting is the design's primary
 * outer radius. realistic_rows traces 10000 star photons through the reference scene, then 2500
 * vadi photons for each design at 0 and 1 degree.
 */
#include "bench/bench_rows.h"

#include "model/sampling.h"
#include "prescription/prescription_trace.h"
#include "reference/reference_trace.h"
#include "reference/sources.h"

namespace raylume::bench {

std::vector<SourcePhoton> star_photons(std::uint64_t count) {
  return generate_parallel_beam(count, {0.0, 0.0, 50.0, 400.0}, 6.0);
}

std::vector<SourcePhoton> laser_photons(std::uint64_t count, double divergence_deg) {
  return generate_laser(count, {{0.0, 0.0, -1.0}, {0.0, 0.0, 50.0}, divergence_deg * kDegreesToRadians, 400.0}, 6.0);
}

// The columns in order: id, wavelength, emission time, source weight, throughput of the status,
// status word, point count cast to int so that it prints as a number, path length, then x, y and z
// of each point.
void write_row_with_ostream(std::ostream& out, const SourcePhoton& photon, const PhotonPath& path) {
  out << path.photon_id << ',' << path.wavelength_nm << ',' << photon.emission_time_ns << ',' << photon.source_weight
      << ',' << throughput(path.status) << ',' << status_word(path.status) << ',' << static_cast<int>(path.point_count)
      << ',' << path.path_length_m;
  for (const Vec3& v : path.points) out << ',' << v.x << ',' << v.y << ',' << v.z;
  out << '\n';
}

std::vector<SourcePhoton> vadi_photons(std::uint64_t count, const TelescopePrescription& design, double field_x_deg) {
  return generate_parallel_beam(count, {field_x_deg * kDegreesToRadians, 0.0, 60.0, 400.0},
                                design.primary.outer_radius_m);
}

const std::vector<TracedRow>& realistic_rows() {
  // Initialised once, on the first call, which C++ makes thread-safe; every later call returns the
  // same rows without tracing again.
  static const std::vector<TracedRow> rows = [] {
    std::vector<TracedRow> all;
    const ReferenceScene scene;
    for (const SourcePhoton& photon : star_photons(10000)) {
      all.push_back({photon, trace_reference_photon(photon, photon.photon_id, scene)});
    }
    for (const TelescopePrescription& design : kPrescriptions) {
      for (const double field : {0.0, 1.0}) {
        for (const SourcePhoton& photon : vadi_photons(2500, design, field)) {
          all.push_back({photon, trace_prescription_photon(photon, photon.photon_id, design)});
        }
      }
    }
    return all;
  }();
  return rows;
}

}  // namespace raylume::bench
