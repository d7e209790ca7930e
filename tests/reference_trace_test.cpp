/*
 * Exercises trace_reference_photon on the reference scene. A photon from photon_at is followed
 * from its origin down to the spherical mirror and back toward the focal plane, and the trace
 * records up to four points, a summed path length and a PathStatus. The quoted cases pin the
 * camera body, the masts, the aperture and the detector edge, each with and without structure.
 * Further tests check that direction scale does not matter, that invalid input stops at the
 * origin, that overflow near the largest double is handled, and the exact radii where the outcome
 * flips.
 */
#include "reference/reference_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "tests/test_support.h"

namespace raylume {
namespace {

using namespace raylume::testing;

// Default scene except for the switch that decides whether the camera and masts can block.
ReferenceScene scene_with_structure(bool structure) {
  ReferenceScene scene;
  scene.structure_enabled = structure;
  return scene;
}

// Quoted to nine significant digits, unless a point is quoted exactly.
struct TraceCase {
  const char* name;
  Vec3 origin;
  Vec3 direction;
  bool structure;
  PathStatus status;
  int point_count;
  std::optional<Vec3> point1;
  std::optional<Vec3> point2;
  double length;
};

TEST(ReferenceTrace, QuotedPaths) {
  constexpr Vec3 kDown{0, 0, -1};
  // On the axis, the first case stops at the camera's top face at z = 5.125, giving 50 − 5.125 =
  // 44.875 m. Without structure the photon reaches the vertex at z = 0 and climbs back to z =
  // 4.875, giving 50 + 4.875 = 54.875 m.
  const TraceCase cases[] = {
      {"down the axis, blocked", {0, 0, 50}, kDown, true, PathStatus::blocked_camera, 2, Vec3{0, 0, 5.125},
       std::nullopt, 44.875},
      {"down the axis, no structure", {0, 0, 50}, kDown, false, PathStatus::detected, 3, Vec3{0, 0, 0},
       Vec3{0, 0, 4.875}, 54.875},
      {"camera's lower end face", {1, 1, 20}, kDown, true, PathStatus::blocked_camera, 3,
       Vec3{1, 1, 0.103109309}, Vec3{0.0419286708, 0.0419286708, 4.625}, 24.6174094},
      {"inside the camera's shadow, no structure", {1, 1, 20}, kDown, false, PathStatus::detected, 3,
       Vec3{1, 1, 0.103109309}, Vec3{-0.0110398437, -0.0110398437, 4.875}, 24.8783909},
      {"detected with structure", {4.8, 1, 50}, kDown, true, PathStatus::detected, 3, Vec3{4.8, 1, 1.3225152},
       Vec3{-1.31737799, -0.274453748, 4.875}, 55.8654396},
      {"detected without structure", {4.8, 1, 50}, kDown, false, PathStatus::detected, 3,
       Vec3{4.8, 1, 1.3225152}, Vec3{-1.31737799, -0.274453748, 4.875}, 55.8654396},
      {"mast on the reflected leg", {5, 0, 50}, kDown, true, PathStatus::blocked_mast, 3,
       Vec3{5, 0, 1.37966548}, Vec3{2.2051337, 0, 2.8843086}, 51.7944846},
      {"reflected leg, no structure", {5, 0, 50}, kDown, false, PathStatus::detected, 3,
       Vec3{5, 0, 1.37966548}, Vec3{-1.4925646, 0, 4.875}, 55.9939875},
      {"beyond the detector", {5.5, 0, 50}, kDown, false, PathStatus::missed_screen, 3, std::nullopt,
       Vec3{-2.63664937, 0, 4.875}, 57.0350147},
      {"mast before the mirror", {1, 0, 20}, kDown, true, PathStatus::blocked_mast, 2, Vec3{1, 0, 4.37350953},
       std::nullopt, 15.6264905},
      {"outside the aperture", {7, 0, 20}, kDown, true, PathStatus::missed_primary, 2, Vec3{7, 0, 2.96306402},
       std::nullopt, 17.036936},
      {"travelling up", {1, 1, 20}, {0, 0, 1}, true, PathStatus::missed_primary, 1, std::nullopt, std::nullopt,
       0.0},
      {"up into a mast", {1, 0, 3}, {0, 0, 1}, true, PathStatus::blocked_mast, 2, Vec3{1, 0, 4.1350619},
       std::nullopt, 1.1350619},
      {"up, no structure", {1, 0, 3}, {0, 0, 1}, false, PathStatus::missed_primary, 1, std::nullopt,
       std::nullopt, 0.0},
      {"from inside the camera", {0, 0, 4.875}, kDown, true, PathStatus::blocked_camera, 2,
       Vec3{0, 0, 4.625}, std::nullopt, 0.25},
      {"from the focal point, no structure", {0, 0, 4.875}, kDown, false, PathStatus::detected, 3,
       Vec3{0, 0, 0}, Vec3{0, 0, 4.875}, 9.75},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The id 3 is passed separately from the photon and must come back unchanged in the path.
    const PhotonPath path = trace_reference_photon(photon_at(c.origin, c.direction), 3, scene_with_structure(c.structure));
    EXPECT_EQ(path.photon_id, 3u);
    EXPECT_EQ(path.wavelength_nm, 400.0);
    EXPECT_EQ(status_word(path.status), status_word(c.status));
    EXPECT_EQ(path.point_count, c.point_count);
    testing::expect_exact(path.points[0], c.origin);
    if (c.point1) testing::expect_near_digits(path.points[1], *c.point1, 9);
    if (c.point2) testing::expect_near_digits(path.points[2], *c.point2, 9);
    // Slots past point_count in the four-point array must stay exactly zero.
    for (int k = c.point_count; k < 4; ++k) testing::expect_exact(path.points[k], {});
    testing::expect_near_digits(path.path_length_m, c.length, 9);
  }
}

// Direction acts only as a heading: (0, 0, -1) and (0, 0, -2) must give bit-identical points,
// status and length.
TEST(ReferenceTrace, DirectionLengthDoesNotMatter) {
  const ReferenceScene scene;
  for (const Vec3& origin : {Vec3{4.8, 1, 50}, Vec3{1, 1, 20}, Vec3{5, 0, 50}}) {
    const PhotonPath unit = trace_reference_photon(photon_at(origin, {0, 0, -1}), 0, scene);
    const PhotonPath doubled = trace_reference_photon(photon_at(origin, {0, 0, -2}), 0, scene);
    EXPECT_EQ(unit.status, doubled.status);
    EXPECT_EQ(unit.path_length_m, doubled.path_length_m);
    for (int k = 0; k < 4; ++k) testing::expect_exact(unit.points[k], doubled.points[k]);
  }
}

TEST(ReferenceTrace, BadInputStopsAtTheOrigin) {
  ReferenceScene bad_scene;
  bad_scene.aperture_radius_m = 10.0;
  struct Case {
    const char* name;
    SourcePhoton photon;
    ReferenceScene scene;
  };
  // A direction of length 1e-10 is refused just like a zero one. An aperture of 10 m exceeds the
  // 9.75 m curvature radius that the scene's validity rule allows.
  const Case cases[] = {{"tiny direction", photon_at({0, 0, 50}, {0, 0, -1e-10}), ReferenceScene{}},
                        {"zero direction", photon_at({0, 0, 50}, {0, 0, 0}), ReferenceScene{}},
                        {"infinite origin", photon_at({kInf, 0, 50}), ReferenceScene{}},
                        {"NaN origin", photon_at({0, kNaN, 50}), ReferenceScene{}},
                        {"invalid scene", photon_at({0, 0, 50}), bad_scene}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PhotonPath path = trace_reference_photon(c.photon, 0, c.scene);
    EXPECT_EQ(path.status, PathStatus::invalid_input);
    EXPECT_EQ(path.point_count, 1);
    EXPECT_EQ(path.path_length_m, 0.0);
  }
}

TEST(ReferenceTrace, OriginNearTheLargestDoubleKeepsAFiniteLength) {
  // The sphere crossing's parameter overflows to infinity; it is no crossing.
  const PhotonPath path =
      trace_reference_photon(photon_at({1.7e308, 1.7e308, 1.7e308}, {-1, -1, -1}), 0, ReferenceScene{});
  // With no crossing, the photon misses the primary and keeps only its origin.
  EXPECT_EQ(path.status, PathStatus::missed_primary);
  EXPECT_EQ(path.point_count, 1);
  EXPECT_EQ(path.path_length_m, 0.0);
}

// Vertical rays along a mast-free azimuth change outcome at the quoted radii.
TEST(ReferenceTrace, OutcomeChangesWithRadiusAtTheQuotedRadii) {
  // Azimuth π/4 lies halfway between the masts at the quarter turns, so only the camera and
  // detector edges matter.
  const auto status_at = [](double rho, bool structure) {
    const double azimuth = 0.25 * 3.141592653589793;
    const Vec3 origin{rho * std::cos(azimuth), rho * std::sin(azimuth), 50};
    return trace_reference_photon(photon_at(origin), 0, scene_with_structure(structure)).status;
  };
  // With structure, the outcome flips from camera shadow to detection between 4.529137 and
  // 4.529139 m.
  EXPECT_EQ(status_at(4.529137, true), PathStatus::blocked_camera);
  EXPECT_EQ(status_at(4.529139, true), PathStatus::detected);
  // The detector edge lies between 5.264963 and 5.264965 m, whether or not structure is present.
  EXPECT_EQ(status_at(5.264963, true), PathStatus::detected);
  EXPECT_EQ(status_at(5.264965, true), PathStatus::missed_screen);
  // Without structure, even a photon at 1 m, far inside the 4.529 m shadow edge, is detected.
  EXPECT_EQ(status_at(1.0, false), PathStatus::detected);
  EXPECT_EQ(status_at(5.264963, false), PathStatus::detected);
  EXPECT_EQ(status_at(5.264965, false), PathStatus::missed_screen);
}

}  // namespace
}  // namespace raylume
