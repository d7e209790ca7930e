#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "model/vec3.h"

namespace raylume {

// How a traced path ended. The codes are stored in path files' history and
// keep their numbers, including those no tracer produces today.
enum class PathStatus : std::uint8_t {
  detected = 0,
  blocked_camera = 1,
  blocked_mast = 2,
  missed_primary = 3,
  missed_screen = 4,
  no_detector = 5,
  invalid_input = 6,
  blocked_obscurer = 7,
  escaped_scene = 8,
  interaction_limit = 9,
};

// The codes above, 0 to 9; any other code is "unknown".
inline constexpr std::size_t kStatusCount = static_cast<std::size_t>(PathStatus::interaction_limit) + 1;

// One photon as a generator emits it.
struct SourcePhoton {
  Vec3 origin;
  Vec3 direction;
  std::uint64_t photon_id = 0;
  double wavelength_nm = 0.0;
  double emission_time_ns = 0.0;
  double source_weight = 1.0;
};

// One traced path; one row of the path file.
struct PhotonPath {
  std::uint64_t photon_id = 0;
  double wavelength_nm = 400.0;
  PathStatus status = PathStatus::invalid_input;
  std::array<Vec3, 4> points{};
  std::uint8_t point_count = 1;
  double path_length_m = 0.0;
};

// The state every trace starts from: only the origin is known.
PhotonPath start_path(std::uint64_t photon_id, const Vec3& origin);

// Records the next point of the path and the length of the leg that reached it.
void add_point(PhotonPath& path, const Vec3& point, double leg_length_m);

// The path as it stands, ended with status.
PhotonPath end_path(PhotonPath path, PathStatus status);

// The word a path file prints for a status; "unknown" for any other code.
std::string_view status_word(PathStatus status);

constexpr bool is_detected(PathStatus status) { return status == PathStatus::detected; }

// A path that a structure in the beam stopped (the reference scene's camera
// body and masts, a design's obscurations), rather than one that missed.
constexpr bool is_blocked(PathStatus status) {
  return status == PathStatus::blocked_camera || status == PathStatus::blocked_mast ||
         status == PathStatus::blocked_obscurer;
}

// The path file's throughput column: all of a detected photon, none of any other.
constexpr double throughput(PathStatus status) { return is_detected(status) ? 1.0 : 0.0; }

// Paths per status code, as the drivers count them for the summary.
struct StatusCounts {
  std::array<std::uint64_t, kStatusCount> by_status{};
  std::uint64_t unknown = 0;
};

void count_status(StatusCounts& counts, PathStatus status);
std::uint64_t count_of(const StatusCounts& counts, PathStatus status);

}  // namespace raylume
