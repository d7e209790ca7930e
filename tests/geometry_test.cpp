#include "model/geometry.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace raylume {
namespace {

using namespace raylume::testing;

TEST(IntersectDiscZ, ThePlaneCrossingThenTheDisc) {
  struct Case {
    const char* name;
    Ray ray;
    double radius;
    std::optional<double> t;
  };
  const Case cases[] = {
      {"straight down onto the centre", {{0, 0, 10}, {0, 0, -1}}, 0.5, 5.0},
      {"onto the rim, which belongs to the disc", {{0.5, 0, 10}, {0, 0, -1}}, 0.5, 5.0},
      {"just outside the rim", {{0.5000001, 0, 10}, {0, 0, -1}}, 0.5, std::nullopt},
      {"slanted in", {{-1, 0, 9}, {0.25, 0, -1}}, 0.5, 4.0},
      {"a disc of no radius blocks nothing", {{0, 0, 10}, {0, 0, -1}}, 0.0, std::nullopt},
      {"nor one of a NaN radius", {{0, 0, 10}, {0, 0, -1}}, kNaN, std::nullopt},
      {"the plane behind the ray", {{0, 0, 3}, {0, 0, -1}}, 0.5, std::nullopt},
      {"parallel to the plane", {{0, 0, 5}, {1, 0, 0}}, 0.5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(intersect_disc_z(c.ray, 5.0, c.radius), c.t);
  }
}

TEST(SphereCap, OnlyTheLowerHalfAndAnOutwardNormal) {
  // From above, the crossing of the upper half is skipped for the lowest point.
  EXPECT_EQ(intersect_sphere_cap({{0, 0, 20}, {0, 0, -1}}, 9.75, 9.75), 20.0);
  // From inside, the ray leaves through the lower half.
  EXPECT_EQ(intersect_sphere_cap({{0, 0, 9.75}, {0, 0, -1}}, 9.75, 9.75), 9.75);
  // Going up from the centre meets only the upper half: nothing.
  EXPECT_FALSE(intersect_sphere_cap({{0, 0, 9.75}, {0, 0, 1}}, 9.75, 9.75));
  EXPECT_FALSE(intersect_sphere_cap({{0, 0, 20}, {0, 0, -1}}, 9.75, 0.0));
  expect_exact(*sphere_normal({0, 0, 0}, 9.75), {0, 0, -1});
  EXPECT_FALSE(sphere_normal({0, 0, 9.75}, 9.75));
}

}  // namespace
}  // namespace raylume
