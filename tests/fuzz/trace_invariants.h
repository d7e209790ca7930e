#pragma once

#include <cmath>
#include <initializer_list>

#include "model/records.h"
#include "tests/fuzz/fuzz_input.h"

namespace raylume::fuzz {

// What every traced path must satisfy, whatever the photon: a status the
// trace may yield with a point count it allows, nothing in the unused slots,
// and a finite, non-negative length.
struct Outcome {
  PathStatus status;
  std::initializer_list<int> point_counts;
};

inline void check_path(const PhotonPath& path, std::uint64_t photon_id, const Vec3& origin,
                       std::initializer_list<Outcome> outcomes) {
  RAYLUME_FUZZ_CHECK(path.photon_id == photon_id);
  RAYLUME_FUZZ_CHECK(path.wavelength_nm == 400.0);
  bool allowed = false;
  for (const Outcome& outcome : outcomes) {
    if (outcome.status != path.status) continue;
    for (const int count : outcome.point_counts) allowed = allowed || count == path.point_count;
  }
  RAYLUME_FUZZ_CHECK(allowed);
  const Vec3& first = path.points[0];
  const auto same_bits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  RAYLUME_FUZZ_CHECK(same_bits(first.x, origin.x) && same_bits(first.y, origin.y) && same_bits(first.z, origin.z));
  for (int k = path.point_count; k < 4; ++k) {
    const Vec3& p = path.points[k];
    RAYLUME_FUZZ_CHECK(p.x == 0.0 && p.y == 0.0 && p.z == 0.0);
  }
  RAYLUME_FUZZ_CHECK(std::isfinite(path.path_length_m) && path.path_length_m >= 0.0);
  RAYLUME_FUZZ_CHECK(path.point_count > 1 || path.path_length_m == 0.0);
}

}  // namespace raylume::fuzz
