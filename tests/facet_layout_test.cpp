#include "trace/facet_layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/ray.h"

namespace raylume {
namespace {

constexpr double kSqrt3 = 1.7320508075688772;

TEST(DishSurface, HeightsOfTheSphereAndTheParaboloid) {
  const DishSurface sphere{DishKind::sphere, 0.5, 16.0, 16.0};
  const DishSurface paraboloid{DishKind::paraboloid, 0.0, 28.0, 0.0};
  EXPECT_NEAR(dish_height(sphere, 6.0), 0.5 + 16.0 - std::sqrt(16.0 * 16.0 - 36.0), 1e-15);
  EXPECT_EQ(dish_height(sphere, 0.0), 0.5);
  EXPECT_EQ(dish_height(paraboloid, 11.5), 11.5 * 11.5 / 112.0);
  // Near the axis the sphere keeps its digits: r^2 / 2R + r^4 / 8R^3.
  const double r = 1e-5;
  EXPECT_NEAR(dish_height({DishKind::sphere, 0.0, 16.0, 16.0}, r), r * r / 32.0 + std::pow(r, 4) / (8 * 4096.0),
              1e-16 * r * r / 32.0);
  const Vec3 focus = dish_focus(sphere);
  EXPECT_EQ(focus.z, 16.5);
}

// Hexagons 1 m flat to flat, no gap: the one on the axis reaches 1 / sqrt(3)
// m; its six neighbours 1 m away reach sqrt(1.5^2 + (0.5 / sqrt(3))^2).
// (Radii exactly at a reach are left to the rounding; a hair out is not.)
TEST(FacetLayout, TheAnnulusTakesEveryWholeFacetThatFits) {
  const double ring = std::hypot(1.5, 0.5 / kSqrt3);
  const double out = 1 + 1e-12;
  struct Case {
    const char* name;
    FacetRule rule;
    std::size_t count;
  };
  const Case cases[] = {
      {"too small for one", {FacetShape::hexagon, 1, 0, 0, 0.57}, 0},
      {"the centre alone", {FacetShape::hexagon, 1, 0, 0, out / kSqrt3}, 1},
      {"still the centre alone", {FacetShape::hexagon, 1, 0, 0, ring * 0.9999999}, 1},
      {"the centre and its ring", {FacetShape::hexagon, 1, 0, 0, ring * out}, 7},
      {"the ring around a hole", {FacetShape::hexagon, 1, 0, 0.49, ring * out}, 6},
      {"discs: the centre and its ring", {FacetShape::round, 1, 0, 0, 1.5 * out}, 7},
      {"discs with a gap", {FacetShape::round, 1, 0.1, 0, 1.5}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outlines = lay_out_outlines(c.rule, kMostFacets);
    ASSERT_TRUE(outlines.has_value());
    EXPECT_EQ(outlines->size(), c.count);
  }
}

// A dish's worth of facets: each within the annulus, none overlapping,
// nearest neighbours exactly a pitch apart, numbered row by row from the
// lowest y and by rising x in each row.
TEST(FacetLayout, FacetsFillTheAnnulusOnTheGrid) {
  for (const FacetRule& rule :
       {FacetRule{FacetShape::hexagon, 1.2, 0.03, 0.8, 6.2}, FacetRule{FacetShape::round, 1.5, 0.05, 0.0, 11.5}}) {
    SCOPED_TRACE(rule.shape == FacetShape::hexagon ? "hexagons" : "discs");
    const auto outlines = lay_out_outlines(rule, kMostFacets);
    ASSERT_TRUE(outlines.has_value());
    ASSERT_GT(outlines->size(), 50u);
    const double pitch = rule.size_m + rule.gap_m;
    for (std::size_t i = 0; i < outlines->size(); ++i) {
      const FacetOutline& a = (*outlines)[i];
      EXPECT_GE(nearest_to_axis(a), rule.inner_radius_m);
      EXPECT_LE(farthest_from_axis(a), rule.outer_radius_m);
      if (i > 0) {
        const FacetOutline& before = (*outlines)[i - 1];
        EXPECT_TRUE(before.center_y_m < a.center_y_m ||
                    (before.center_y_m == a.center_y_m && before.center_x_m < a.center_x_m));
      }
      double nearest = INFINITY;
      for (std::size_t j = 0; j < outlines->size(); ++j) {
        if (j == i) continue;
        const FacetOutline& b = (*outlines)[j];
        EXPECT_FALSE(outlines_overlap(a, b));
        nearest = std::min(nearest, std::hypot(a.center_x_m - b.center_x_m, a.center_y_m - b.center_y_m));
      }
      EXPECT_NEAR(nearest, pitch, 1e-12);
    }
  }
}

// A count beyond the bound is refused, far beyond it before a facet is made.
TEST(FacetLayout, TooManyFacetsAreRefused) {
  const FacetRule seven{FacetShape::hexagon, 1, 0, 0, std::hypot(1.5, 0.5 / kSqrt3) * (1 + 1e-12)};
  EXPECT_EQ(lay_out_outlines(seven, 7)->size(), 7u);
  EXPECT_FALSE(lay_out_outlines(seven, 6));
  EXPECT_FALSE(lay_out_outlines({FacetShape::hexagon, 1e-6, 0, 0, 1000}, kMostFacets));
}

// Every facet is aimed so that the ray down the axis onto its centre is
// reflected to the focus, and its focal length is the dish's or its
// distance from the focus, as the rule says.
TEST(FacetLayout, FacetsSitOnTheDishAimedAtTheFocus) {
  const DishSurface dishes[] = {
      {DishKind::sphere, 0.0, 16.0, 16.0}, {DishKind::sphere, 0.0, 16.0, 19.2}, {DishKind::paraboloid, 1.0, 28.0, 0.0}};
  for (const DishSurface& dish : dishes) {
    for (const FacetFocalLength choice : {FacetFocalLength::dish, FacetFocalLength::distance}) {
      SCOPED_TRACE(std::string(kDishKindWords[static_cast<int>(dish.kind)]) + ", focal length of the " +
                   std::string(kFacetFocalLengthWords[static_cast<int>(choice)]));
      const FacetRule rule{FacetShape::hexagon, 1.2, 0.02, 0.0, 6.2, choice};
      const Vec3 focus = dish_focus(dish);
      for (const Facet& facet : facets_on_dish(*lay_out_outlines(rule, kMostFacets), rule, dish)) {
        const double r = std::hypot(facet.center_m.x, facet.center_m.y);
        EXPECT_EQ(facet.center_m.x, facet.outline.center_x_m);
        EXPECT_EQ(facet.center_m.z, dish_height(dish, r));
        const double distance = length(focus - facet.center_m);
        EXPECT_EQ(facet.focal_length_m, choice == FacetFocalLength::dish ? dish.focal_length_m : distance);
        const Vec3 reflected = *reflect_direction({0, 0, -1}, *aimed_normal(facet));
        const Vec3 to_focus = (focus - facet.center_m) * (1 / distance);
        EXPECT_NEAR(length(cross(reflected, to_focus)), 0.0, 1e-15);
        EXPECT_GT(dot(reflected, to_focus), 0.0);
      }
    }
  }
}

TEST(FacetLayout, AnAimAtTheCentreOrStraightBelowIsNone) {
  const Facet facet{{}, {1, 2, 3}, 16, {1, 2, 3}};
  EXPECT_FALSE(aimed_normal(facet));
  EXPECT_FALSE(aimed_normal({{}, {1, 2, 3}, 16, {1, 2, -5}}));
  EXPECT_TRUE(aimed_normal({{}, {1, 2, 3}, 16, {1, 2, 9}}));
}

}  // namespace
}  // namespace raylume
