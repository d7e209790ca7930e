/*
 * Pins the reference scene geometry and its intersection helpers: mast axes, the scene_is_valid
 * rule, camera and mast blocking through intersect_capped_cylinder and intersect_structure, the
 * mirror sphere, the aperture test and the mirror normal. Every hit reports a ray parameter t.
 * Structure hits also carry the PathStatus that names the blocker.
 */
#include "reference/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/sampling.h"
#include "tests/test_support.h"

namespace raylume {
namespace {

using namespace raylume::testing;

// Default-constructed scene shared, read-only, by the tests.
const ReferenceScene kScene;

TEST(Scene, MastsStandAtTheQuarterTurnsAsTheLibraryComputesThem) {
  for (std::size_t k = 0; k < kMastCount; ++k) {
    SCOPED_TRACE(k);
    // The angle is built the way the library builds it, so the tiny nonzero x checked below
    // matches to the bit.
    const double theta = static_cast<double>(k) * (kPi / 2.0);
    const MastAxis mast = mast_axis(kScene, k);
    testing::expect_exact(mast.foot, {4.2 * std::cos(theta), 4.2 * std::sin(theta), 0.3});
    testing::expect_exact(mast.head, {0.7 * std::cos(theta), 0.7 * std::sin(theta), 4.625});
  }
  // 4.2 × cos(π/2) ≈ 4.2 × 6.12e-17 ≈ 2.57e-16, not zero, because π/2 is not exactly
  // representable.
  testing::expect_exact(mast_axis(kScene, 1).foot, {2.571758278209442e-16, 4.2, 0.3});
  testing::expect_exact(mast_axis(kScene, 1).head, {4.286263797015736e-17, 0.7, 4.625});
}

TEST(Scene, ValidityRule) {
  EXPECT_TRUE(scene_is_valid(kScene));
  struct Case {
    const char* name;
    // Pointer to the single double field that each case overwrites on a fresh default scene.
    double ReferenceScene::*field;
    double value;
    bool valid;
  };
  constexpr Case kCases[] = {
      {"camera radius 0", &ReferenceScene::camera_radius_m, 0.0, true},
      {"mast radius 0", &ReferenceScene::mast_radius_m, 0.0, true},
      {"camera half-length 0", &ReferenceScene::camera_half_length_m, 0.0, true},
      {"aperture equal to curvature", &ReferenceScene::aperture_radius_m, 9.75, true},
      {"aperture beyond curvature", &ReferenceScene::aperture_radius_m, 9.76, false},
      {"half-length at focal height", &ReferenceScene::camera_half_length_m, 4.875, false},
      {"infinite curvature", &ReferenceScene::curvature_radius_m, kInf, false},
      {"NaN detector", &ReferenceScene::detector_radius_m, std::numeric_limits<double>::quiet_NaN(), false},
      {"detector 1e-9", &ReferenceScene::detector_radius_m, 1e-9, false},
      {"negative camera radius", &ReferenceScene::camera_radius_m, -0.1, false},
      {"negative mast radius", &ReferenceScene::mast_radius_m, -0.1, false},
      {"focal plane 0", &ReferenceScene::focal_plane_z_m, 0.0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ReferenceScene scene;
    scene.*(c.field) = c.value;
    EXPECT_EQ(scene_is_valid(scene), c.valid);
  }
}

TEST(Scene, CameraBodyStopsRaysFromOutsideAndInside) {
  // Down the axis from z = 10, the top face at z = 5.125 is met after 4.875 m.
  const auto top = intersect_structure({{0, 0, 10}, {0, 0, -1}}, kScene);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->t, 4.875);
  EXPECT_EQ(top->status, PathStatus::blocked_camera);
  // A ray that starts inside a closed cylinder reports its exit.
  EXPECT_EQ(intersect_capped_cylinder({{0, 0, 4.875}, {1, 0, 0}}, {0, 0, 5.125}, {0, 0, 4.625}, 0.55), 0.55);
  // From the body's centre at z = 4.875, the top face is 0.25 away going up, and the wall at
  // radius 0.55 is 0.55 away going sideways.
  EXPECT_EQ(intersect_capped_cylinder({{0, 0, 4.875}, {0, 0, 1}}, {0, 0, 5.125}, {0, 0, 4.625}, 0.55), 0.25);
}

TEST(Scene, RayPerpendicularToTheAxisMissesTheEndDiscs) {
  // Across the body it meets the side; above the body, where only an end
  // disc's plane could be crossed, it meets nothing.
  const auto side = intersect_capped_cylinder({{-5, 0, 5.0}, {1, 0, 0}}, {0, 0, 5.125}, {0, 0, 4.625}, 0.55);
  ASSERT_TRUE(side);
  // The side wall at x = −0.55 is 4.45 m from x = −5.
  EXPECT_NEAR(*side, 4.45, 1e-15);
  EXPECT_FALSE(intersect_capped_cylinder({{-5, 0, 6.0}, {1, 0, 0}}, {0, 0, 5.125}, {0, 0, 4.625}, 0.55));
}

TEST(Scene, MastStopsAVerticalRay) {
  const Ray ray{{1, 0, 20}, {0, 0, -1}};
  const auto hit = intersect_structure(ray, kScene);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->status, PathStatus::blocked_mast);
  testing::expect_near_digits(hit->t, 15.6264905, 9);
  testing::expect_near_digits(point_at(ray, hit->t), {1, 0, 4.37350953}, 9);
}

TEST(Scene, NoStructureBlocksNothingAndZeroRadiiNeverBlock) {
  ReferenceScene open_scene;
  open_scene.structure_enabled = false;
  EXPECT_FALSE(intersect_structure({{0, 0, 10}, {0, 0, -1}}, open_scene));
  ReferenceScene thin;
  thin.camera_radius_m = 0.0;
  thin.mast_radius_m = 0.0;
  // With zero radii, neither the camera on the axis nor the mast at x = 1 can stop a ray.
  EXPECT_FALSE(intersect_structure({{0, 0, 10}, {0, 0, -1}}, thin));
  EXPECT_FALSE(intersect_structure({{1, 0, 20}, {0, 0, -1}}, thin));
}

TEST(Scene, FlatCameraDiscWhenTheBodyHasNoLength) {
  ReferenceScene flat;
  flat.camera_half_length_m = 0.0;
  // With a half-length of zero, the body becomes a disc of radius 0.55 at z = 4.875, reached after
  // 5.125 m from z = 10; x = 0.6 falls outside it.
  const auto hit = intersect_structure({{0.5, 0, 10}, {0, 0, -1}}, flat);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->status, PathStatus::blocked_camera);
  EXPECT_EQ(hit->t, 5.125);
  EXPECT_FALSE(intersect_structure({{0.6, 0, 10}, {0, 0, -1}}, flat));
}

TEST(Scene, MirrorSphereSkipsItsUpperHalfAndIgnoresTheAperture) {
  // The sphere of radius 9.75 is crossed at z = 19.5 and at z = 0; only the lower crossing, at t =
  // 20, counts.
  EXPECT_EQ(intersect_mirror_sphere({{0, 0, 20}, {0, 0, -1}}, 9.75), 20.0);
  const Ray outside{{7, 0, 20}, {0, 0, -1}};
  const auto t = intersect_mirror_sphere(outside, 9.75);
  ASSERT_TRUE(t);
  testing::expect_near_digits(*t, 17.036936, 8);
  testing::expect_near_digits(point_at(outside, *t).z, 2.96306402, 9);
  // The hit at x = 7 comes back even though it lies outside the 6 m aperture, so the aperture has
  // to be checked separately.
  EXPECT_FALSE(inside_aperture(point_at(outside, *t), 6.0));
  EXPECT_FALSE(intersect_mirror_sphere({{1, 1, 20}, {0, 0, 1}}, 9.75));
  // A radius of 1e-9 is refused.
  EXPECT_FALSE(intersect_mirror_sphere({{0, 0, 20}, {0, 0, -1}}, 1e-9));
}

TEST(Scene, MirrorNormalPointsAwayFromTheCentre) {
  testing::expect_exact(*mirror_normal({0, 0, 0}, 9.75), {0, 0, -1});
  // No normal exists at the sphere's centre (0, 0, 9.75); at the vertex, the normal pointing away
  // from the centre is straight down.
  EXPECT_FALSE(mirror_normal({0, 0, 9.75}, 9.75));
}

}  // namespace
}  // namespace raylume
