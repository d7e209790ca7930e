/*
 * Cross-checks the batched prescription trace and aspheric search against their one-photon
 * versions, bit for bit. Draw, seeded once, makes photons, perturbed designs and perturbed
 * surfaces, now and then slipping in NaN, infinities, signed zeros or extreme sizes. compare_trace
 * cuts photons into kBatchLanes-wide chunks and traces each chunk both ways. compare_search fills
 * one batch of rays with some lanes switched off and compares each lane's hit. Both add to a
 * BatchCheckTally, which counts every comparison and mismatch and keeps the first ten mismatch
 * descriptions.
 */
#include "tests/prescription_batch_check.h"

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>

#include "model/sampling.h"
#include "model/units.h"
#include "prescription/prescription_batch.h"
#include "prescription/prescription_trace.h"
#include "prescription/surface.h"

namespace raylume::testing {
namespace {

constexpr double kNaNValue = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfValue = std::numeric_limits<double>::infinity();

// Equal as stored bits: tells -0 from 0 and compares NaNs by their payload.
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
// Components compare by bits, so a NaN in either vector never matches a different payload.
bool same(const Vec3& a, const Vec3& b) { return same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z); }

// Ids and status compare exactly and reals by bits. Every slot of points is checked, not only the
// counted ones, so stale values past point_count also count as a mismatch.
bool same(const PhotonPath& a, const PhotonPath& b) {
  if (a.photon_id != b.photon_id || !same(a.wavelength_nm, b.wavelength_nm) || a.status != b.status ||
      a.point_count != b.point_count || !same(a.path_length_m, b.path_length_m)) {
    return false;
  }
  for (std::size_t i = 0; i < a.points.size(); ++i) {
    if (!same(a.points[i], b.points[i])) return false;
  }
  return true;
}

bool same(const std::optional<SurfaceHit>& a, const std::optional<SurfaceHit>& b) {
  if (a.has_value() != b.has_value()) return false;
  // Two misses are equal, and a hit never equals a miss. For two hits, t, point and normal must
  // match by bits.
  return !a || (same(a->t, b->t) && same(a->point, b->point) && same(a->normal, b->normal));
}

std::string describe(const Vec3& v) {
  std::ostringstream out;
  // Seventeen significant digits are enough to tell any two distinct doubles apart in the message.
  out.precision(17);
  out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
  return out.str();
}

void note_mismatch(BatchCheckTally& tally, const std::string& what) {
  ++tally.mismatches;
  // The count keeps rising past ten, but only the first ten descriptions are kept.
  if (tally.first_mismatches.size() < 10) tally.first_mismatches.push_back(what);
}

// Random reals of every kind the trace can be handed.
class Draw {
 public:
  // With the same standard library, one seed replays the same draws, so a reported mismatch can be
  // reproduced from its seed.
  explicit Draw(std::uint64_t seed) : engine_(seed) {}

  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
  int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }

  // Now and then a value no photon should have, else a uniform one.
  double real(double lo, double hi) {
    if (!chance(0.02)) return uniform(lo, hi);
    // Besides NaN, infinities and signed zeros, the list holds a subnormal, 1e-310, and 1e154,
    // whose square is near the largest double.
    constexpr double kOdd[] = {kNaNValue, kInfValue, -kInfValue, 0.0, -0.0, 1e300, -1e300, 1e-310, 1e-9, 1e154};
    return kOdd[integer(0, std::size(kOdd) - 1)];
  }

  // A point over the aperture, and a direction mostly down it.
  SourcePhoton photon(double aperture_m, std::uint64_t id) {
    SourcePhoton p;
    p.photon_id = id;
    p.wavelength_nm = 400.0;
    // The origin spreads to 1.2 times the aperture, so some photons start outside it.
    p.origin = {real(-1.2 * aperture_m, 1.2 * aperture_m), real(-1.2 * aperture_m, 1.2 * aperture_m),
                real(-5.0, 70.0)};
    const double spread = chance(0.5) ? 0.05 : 1.0;
    // Nine in ten z components fall in [−1, −0.5], heading down. The rest take any sign.
    p.direction = {real(-spread, spread), real(-spread, spread), real(-1.0, chance(0.9) ? -0.5 : 1.0)};
    if (chance(0.01)) p.direction = {0.0, 0.0, 0.0};
    // Directions at the edge of the search's parallel-ray test (|u.z| against kTolerance).
    if (chance(0.02)) {
      // The list sits just below, at and just above 1e-9, plus half and twice it, and the sign is
      // negative for two of the six.
      constexpr double kNearFlat[] = {1e-9, -1e-9, 9.999999999999999e-10, 1.0000000000000002e-9, 5e-10, -2e-9};
      p.direction.z = kNearFlat[integer(0, std::size(kNearFlat) - 1)] * std::sqrt(p.direction.x * p.direction.x + p.direction.y * p.direction.y + 1.0);
    }
    return p;
  }

  // A design with its mirrors moved, bent and cut a little (sometimes a lot).
  TelescopePrescription perturbed(TelescopePrescription d) {
    // Four in five designs move by up to 1e-3, the rest by up to 0.3.
    const double k = chance(0.8) ? 1e-3 : 0.3;
    // real is used here rather than uniform, so the vertex can itself become an odd value.
    d.primary.vertex_z_m += real(-k, k);
    d.primary.inner_radius_m *= 1.0 + uniform(-k, k);
    d.primary.outer_radius_m *= 1.0 + uniform(-k, k);
    for (double& c : d.primary.sag.coefficients) c *= 1.0 + uniform(-k, k);
    if (d.primary.sphere_radius_m && chance(0.3)) *d.primary.sphere_radius_m *= 1.0 + uniform(-k, k);
    if (d.secondary) d.secondary = surface(*d.secondary, k);
    d.focal_plane_z_m += uniform(-k, k);
    // The focal plane radius may come out negative, zero or non-finite.
    if (chance(0.02)) d.focal_plane_radius_m = real(-1.0, 1.0);
    return d;
  }

  // A surface with its coefficients scaled, some set to zero (so the Horner
  // chains start lower), and now and then an unusable value.
  AsphericSurface surface(AsphericSurface s, double k) {
    s.vertex_z_m += uniform(-k, k);
    for (double& c : s.sag.coefficients) {
      c *= 1.0 + uniform(-k, k);
      if (chance(0.1)) c = 0.0;
      if (chance(0.005)) c = real(-1.0, 1.0);
    }
    if (chance(0.05)) {
      // From a drawn index up to 12 every coefficient is zeroed. Index 12 is written, so
      // coefficients must hold at least 13 entries.
      for (int i = integer(1, 12); i <= 12; ++i) s.sag.coefficients[i] = 0.0;
    }
    // Two times in a hundred the radius is multiplied by a value from real, which can make it
    // negative, zero or non-finite.
    s.sag.norm_radius_m *= chance(0.02) ? real(-1.0, 1.0) : 1.0 + uniform(-k, k);
    s.inner_radius_m *= 1.0 + uniform(-k, k);
    s.outer_radius_m *= 1.0 + uniform(-k, k);
    return s;
  }

 private:
  std::mt19937_64 engine_;
};

void compare_trace(BatchCheckTally& tally, const std::vector<SourcePhoton>& photons,
                   const TelescopePrescription& design) {
  // One array serves every chunk. Only its first n entries are filled and read each time.
  std::array<PhotonPath, kBatchLanes> paths;
  for (std::size_t begin = 0; begin < photons.size(); begin += kBatchLanes) {
    // The last chunk takes what is left: with 8 lanes, 20 photons would go as 8, 8 and 4.
    const std::size_t n = std::min(kBatchLanes, photons.size() - begin);
    trace_prescription_batch(std::span<const SourcePhoton>(photons.data() + begin, n), design,
                             std::span<PhotonPath>(paths.data(), n));
    for (std::size_t l = 0; l < n; ++l) {
      const SourcePhoton& photon = photons[begin + l];
      ++tally.photons;
      const PhotonPath one = trace_prescription_photon(photon, photon.photon_id, design);
      if (!same(one, paths[l])) {
        note_mismatch(tally, std::string(design.design_name) + " photon " + std::to_string(photon.photon_id) +
                                 " from " + describe(photon.origin) + " along " + describe(photon.direction) +
                                 ", lane " + std::to_string(l) + " of " + std::to_string(n));
      }
    }
  }
}

void compare_search(BatchCheckTally& tally, Draw& draw, const AsphericSurface& surface, double aperture_m) {
  RayBatch batch;
  for (std::size_t l = 0; l < kBatchLanes; ++l) {
    const SourcePhoton p = draw.photon(aperture_m, l);
    batch.rays[l] = {p.origin, p.direction};
    batch.active[l] = !draw.chance(0.2);
  }
  // Nine times in ten t_min is kTolerance. Otherwise it is drawn from real, so it may be negative,
  // large or NaN.
  const double t_min = draw.chance(0.9) ? kTolerance : draw.real(-1.0, 10.0);
  const auto hits = intersect_aspheric_batch(batch, surface, t_min);
  for (std::size_t l = 0; l < kBatchLanes; ++l) {
    ++tally.searches;
    // A lane switched off must come back as no hit, matching an empty optional.
    const auto one = batch.active[l] ? intersect_aspheric(batch.rays[l], surface, t_min) : std::nullopt;
    if (!same(one, hits[l])) {
      note_mismatch(tally, "search from " + describe(batch.rays[l].origin) + " along " +
                               describe(batch.rays[l].direction) + ", lane " + std::to_string(l));
    }
  }
}

}  // namespace

bool same_path(const PhotonPath& a, const PhotonPath& b) { return same(a, b); }

// Ids run consecutively from first_id.
std::vector<SourcePhoton> random_photons(std::uint64_t seed, std::size_t count, double aperture_m,
                                         std::uint64_t first_id) {
  Draw draw(seed);
  std::vector<SourcePhoton> photons;
  for (std::size_t i = 0; i < count; ++i) photons.push_back(draw.photon(aperture_m, first_id + i));
  return photons;
}

BatchCheckTally check_random_batches(std::uint64_t seed, std::uint64_t rounds) {
  BatchCheckTally tally;
  Draw draw(seed);
  for (std::uint64_t round = 0; round < rounds; ++round) {
    // One of the first four prescriptions is drawn, and half the time it is used unperturbed.
    const TelescopePrescription& built_in = kPrescriptions[draw.integer(0, 3)];
    const TelescopePrescription design = draw.chance(0.5) ? built_in : draw.perturbed(built_in);
    // Photons spread over the built-in aperture even when the design's mirrors were rescaled.
    const double aperture = built_in.primary.outer_radius_m;
    std::vector<SourcePhoton> photons;
    // Counts run from 1 to 2·kBatchLanes + 1, so rounds include a partial single chunk, full
    // chunks, and one extra lane beyond two chunks.
    const int count = draw.integer(1, 2 * static_cast<int>(kBatchLanes) + 1);
    for (int i = 0; i < count; ++i) photons.push_back(draw.photon(aperture, round * 16 + i));
    compare_trace(tally, photons, design);

    // Only prescriptions 2 and 3 are drawn here, and the next line dereferences their secondary.
    const TelescopePrescription& two_mirror = kPrescriptions[draw.integer(2, 3)];
    // Half the searches use a slightly perturbed secondary, the rest the unperturbed primary
    // surface.
    const AsphericSurface surface =
        draw.chance(0.5) ? draw.surface(*two_mirror.secondary, 1e-3) : primary_surface(two_mirror.primary);
    compare_search(tally, draw, surface, two_mirror.primary.outer_radius_m);
  }
  return tally;
}

// Each prescription is traced with parallel beams at five field angles from 0 to 10 degrees. Each
// beam has count photons at 400 nm, spread over the primary's outer radius.
BatchCheckTally check_design_beams(std::uint64_t count) {
  BatchCheckTally tally;
  for (const TelescopePrescription& design : kPrescriptions) {
    for (const double field_deg : {0.0, 0.5, 1.0, 3.0, 10.0}) {
      const ParallelBeamParams beam{field_deg * kDegreesToRadians, 0.0, kBeamStartHeightM, 400.0};
      compare_trace(tally, generate_parallel_beam(count, beam, design.primary.outer_radius_m), design);
    }
  }
  return tally;
}

}  // namespace raylume::testing
