/*
 * Builds the PhotonPath record a trace fills in: start_path sets the origin as point 0, add_point
 * appends each later point and adds its leg to the length, and end_path sets the final status.
 * Status codes map to a printed word and to a slot in StatusCounts, and any code outside the table
 * is treated as unknown by both.
 */
#include "model/records.h"

namespace raylume {
namespace {

// The words in code order.
constexpr std::array<std::string_view, kStatusCount> kStatusWords = {
    "detected",      "blocked_camera", "blocked_mast",     "missed_primary", "missed_screen",
    "no_detector",   "invalid_input",  "blocked_obscurer", "escaped_scene",  "interaction_limit",
};

}  // namespace

PhotonPath start_path(std::uint64_t photon_id, const Vec3& origin) {
  PhotonPath path;
  path.photon_id = photon_id;
  path.points[0] = origin;
  return path;
}

// point_count is the index of the next free slot; start_path leaves it at 1, so the origin stays
// point 0.
void add_point(PhotonPath& path, const Vec3& point, double leg_length_m) {
  path.points[path.point_count] = point;
  ++path.point_count;
  path.path_length_m += leg_length_m;
}

PhotonPath end_path(PhotonPath path, PathStatus status) {
  path.status = status;
  return path;
}

// A code read from a stored byte may lie beyond the table; it gets "unknown" rather than an index
// past the array.
std::string_view status_word(PathStatus status) {
  const auto code = static_cast<std::uint8_t>(status);
  if (code >= kStatusCount) return "unknown";
  return kStatusWords[code];
}

void count_status(StatusCounts& counts, PathStatus status) {
  const auto code = static_cast<std::uint8_t>(status);
  if (code < kStatusCount) {
    ++counts.by_status[code];
  } else {
    ++counts.unknown;
  }
}

// Reads the same slot count_status increments, so an out-of-range code reads the shared unknown
// tally.
std::uint64_t count_of(const StatusCounts& counts, PathStatus status) {
  const auto code = static_cast<std::uint8_t>(status);
  return code < kStatusCount ? counts.by_status[code] : counts.unknown;
}

}  // namespace raylume
