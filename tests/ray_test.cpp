/*
 * Tests the ray helpers: where a ray meets a horizontal plane, mirror reflection of a direction,
 * and normalization. Exact results are checked on simple cases. Degenerate or non-finite input
 * must give no result. The law of reflection is checked over generated vectors.
 */
#include "model/ray.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/test_support.h"

namespace raylume {
namespace {

using namespace raylume::testing;


// The result is the ray parameter, so it scales with the direction's length: a Dz of 2 halves
// 4.875 to 2.4375, and an origin at z 10 heading down reaches 4.875 after 5.125.
TEST(IntersectPlaneZ, CrossingAheadOfTheRay) {
  EXPECT_EQ(intersect_plane_z({{0, 0, 0}, {0, 0, 1}}, 4.875), 4.875);
  EXPECT_EQ(intersect_plane_z({{0, 0, 0}, {0, 0, 2}}, 4.875), 2.4375);
  EXPECT_EQ(intersect_plane_z({{0, 0, 10}, {0, 0, -1}}, 4.875), 5.125);
}

TEST(IntersectPlaneZ, NoCrossing) {
  struct Case {
    const char* name;
    Ray ray;
    double height;
  };
  // A plane behind the origin, at it or within 5e-10 ahead of it gives no result. So does a
  // vertical component that is tiny or non-finite, or a NaN or infinite height.
  const Case cases[] = {{"behind", {{0, 0, 5}, {0, 0, 1}}, 4.0},
                        {"at the origin", {{0, 0, 5}, {0, 0, 1}}, 5.0},
                        {"within tolerance", {{0, 0, 5}, {0, 0, 1}}, 5.0 + 5e-10},
                        {"horizontal", {{0, 0, 0}, {1, 0, 0}}, 1.0},
                        {"nearly horizontal", {{0, 0, 0}, {1, 0, 1e-10}}, 1.0},
                        {"NaN height", {{0, 0, 0}, {0, 0, 1}}, kNaN},
                        {"infinite height", {{0, 0, 0}, {0, 0, 1}}, kInf},
                        {"NaN origin height", {{0, 0, kNaN}, {0, 0, 1}}, 1.0},
                        {"infinite Dz", {{0, 0, 0}, {0, 0, kInf}}, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(intersect_plane_z(c.ray, c.height));
  }
}

TEST(ReflectDirection, MirrorsAboutEitherSignOfNormal) {
  testing::expect_exact(*reflect_direction({0, 0, -1}, {0, 0, -1}), {0, 0, 1});
  testing::expect_exact(*reflect_direction({0, 0, -1}, {0, 0, 1}), {0, 0, 1});
  // With lengths 3 and 5, the exact unit result shows both inputs are normalized before
  // reflecting.
  testing::expect_exact(*reflect_direction({0, 0, -3}, {0, 0, 5}), {0, 0, 1});
  const auto r = reflect_direction({1, 0, -1}, {0, 0, 1});
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->x, std::sqrt(0.5), 1e-16);
  EXPECT_NEAR(r->z, std::sqrt(0.5), 1e-16);
}

TEST(ReflectDirection, NoResultForDegenerateVectors) {
  // Lengths of 1e-9 count as degenerate for both the normal and the direction.
  EXPECT_FALSE(reflect_direction({0, 0, -1}, {0, 0, 1e-9}));
  EXPECT_FALSE(reflect_direction({0, 0, -1}, {0, 0, 0}));
  EXPECT_FALSE(reflect_direction({0, 0, -1}, {kNaN, 0, 1}));
  EXPECT_FALSE(reflect_direction({0, 0, 1e-9}, {0, 0, 1}));
  EXPECT_FALSE(reflect_direction({kInf, 0, 1}, {0, 0, 1}));
}

TEST(Normalize, MultipliesByTheReciprocal) {
  const Vec3 v{3, 0, -4};
  testing::expect_exact(*normalize(v), v * (1.0 / 5.0));
  // The cutoff sits at length 1e-9: just above it normalizes, exactly 1e-9 does not.
  EXPECT_TRUE(normalize({0, 0, 1.0000001e-9}));
  EXPECT_FALSE(normalize({0, 0, 1e-9}));
}

// The law of reflection for directions and normals all round: the reflected
// direction is a unit vector in the plane of the incoming one and the normal,
// at the same angle to the normal on the other side.
TEST(ReflectDirection, KeepsTheAngleToTheNormal) {
  for (int i = 0; i < 500; ++i) {
    // The z components keep every direction at least 0.5 long and every normal at least 1 long, so
    // each call must succeed.
    const Vec3 d{std::sin(i * 0.7), std::cos(i * 1.3), -1.0 - 0.5 * std::sin(i * 0.3)};
    const Vec3 n{0.2 * std::cos(i * 0.9), 0.3 * std::sin(i * 1.1), 1.0};
    const auto r = reflect_direction(d, n);
    ASSERT_TRUE(r);
    const Vec3 d_hat = *normalize(d);
    const Vec3 n_hat = *normalize(n);
    EXPECT_NEAR(length(*r), 1.0, 1e-15);
    EXPECT_NEAR(dot(*r, n_hat), -dot(d_hat, n_hat), 1e-15);
    // No component along d×n keeps the result in the plane of d and n.
    EXPECT_NEAR(dot(*r, cross(d_hat, n_hat)), 0.0, 1e-15);
  }
}

}  // namespace
}  // namespace raylume
