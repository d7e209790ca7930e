/*
 * Tests the mirror surfaces of the built-in designs in kPrescriptions. It covers the sag
 * polynomial's height and slope, the validity rules for single surfaces and whole prescriptions,
 * the Newton-based intersect_aspheric, intersect_primary for paraboloid and sphere-cap primaries,
 * and reflect_ray. A hit carries a ray parameter t, a point and a unit normal. No crossing or bad
 * input gives an empty optional.
 */
#include "prescription/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/test_support.h"

namespace raylume {
namespace {

using namespace raylume::testing;

// In the tests below, kLst's primary is hit as a paraboloid and kMst's as a sphere cap.
const TelescopePrescription& kLst = kPrescriptions[0];
const TelescopePrescription& kMst = kPrescriptions[1];

TEST(Sag, HeightAndSlopeOfTheParaboloid) {
  EXPECT_EQ(sag_height(kLst.primary.sag, 1.0), 0.008928571428571428);
  // At r = 1 the slope is exactly twice the height, as a pure r² term gives.
  EXPECT_EQ(sag_slope(kLst.primary.sag, 1.0), 0.017857142857142856);
  EXPECT_EQ(sag_height(kLst.primary.sag, 0.0), 0.0);
  EXPECT_EQ(sag_slope(kLst.primary.sag, 0.0), 0.0);
}

// Wherever the Newton search reports a hit, the point is on the mirror: the
// ray's height there is within the search's tolerance of the surface's, and
// it lies on the annulus. Rays come from the whole aperture, on and off axis,
// at every aspheric mirror of the built-in designs.
TEST(IntersectAspheric, AFoundHitLiesOnTheSurface) {
  std::vector<AsphericSurface> surfaces;
  for (const TelescopePrescription& p : kPrescriptions) {
    // Primaries with no sphere radius are the aspheric ones; every secondary that is present is
    // added too.
    if (!p.primary.sphere_radius_m) {
      surfaces.push_back({p.primary.vertex_z_m, p.primary.inner_radius_m, p.primary.outer_radius_m, p.primary.sag});
    }
    if (p.secondary) surfaces.push_back(*p.secondary);
  }
  int hits = 0;
  for (const AsphericSurface& surface : surfaces) {
    for (const double tilt : {0.0, 0.01, -0.03}) {
      for (int i = 0; i < 400; ++i) {
        // Radii reach 1.1 times the outer rim, so rays beyond it must miss and are skipped.
        const double r = surface.outer_radius_m * 1.1 * (i + 0.5) / 400;
        const double angle = i * 2.399963229728653;  // the golden angle
        const Vec3 origin{r * std::cos(angle), r * std::sin(angle), surface.vertex_z_m + 20};
        const auto direction = normalize({tilt, tilt / 2, -1});
        // kTolerance is passed as t_min, the smallest ray parameter accepted.
        const auto hit = intersect_aspheric({origin, *direction}, surface, kTolerance);
        if (!hit) continue;
        ++hits;
        const double radius = std::hypot(hit->point.x, hit->point.y);
        // Heights are compared within kNewtonTolerance, not exactly, since the hit comes from an
        // iterative search.
        EXPECT_NEAR(hit->point.z, surface.vertex_z_m + sag_height(surface.sag, radius), kNewtonTolerance);
        EXPECT_GE(radius, surface.inner_radius_m);
        EXPECT_LE(radius, surface.outer_radius_m);
        EXPECT_NEAR(length(hit->normal), 1.0, 1e-15);
      }
    }
  }
  // At least 2000 hits are required, so the checks above cannot pass without testing anything.
  EXPECT_GT(hits, 2000);
}

TEST(Sag, CombinedEvaluationIsBitForBitTheSeparateOnes) {
  std::vector<SagPolynomial> polynomials;
  for (const TelescopePrescription& p : kPrescriptions) {
    polynomials.push_back(p.primary.sag);
    if (p.secondary) polynomials.push_back(p.secondary->sag);
  }
  SagPolynomial negative_zeros;
  // All coefficients are −0.0 except the first, to check that signed zeros come out the same
  // through both evaluation paths.
  negative_zeros.coefficients.fill(-0.0);
  negative_zeros.coefficients[0] = 1.0;
  polynomials.push_back(negative_zeros);
  SagPolynomial bad_radius = polynomials[0];
  bad_radius.norm_radius_m = 0.0;
  polynomials.push_back(bad_radius);

  // The radii include both zeros, the smallest subnormal, values whose powers overflow, infinity
  // and NaN. After those come 1999 steps of 0.0061 m, up to about 12.2 m.
  std::vector<double> radii = {0.0, -0.0, 5e-324, 1e-300, 1e-9, 0.5, 1.0, 2.1205, 11.5, 1e150, 1e200, kInf, kNaN};
  for (int i = 1; i < 2000; ++i) radii.push_back(i * 0.0061);
  const auto same = [](double a, double b) {
    // Two values count as equal when both are NaN, or when they compare equal with the same sign
    // bit, because −0.0 == 0.0 would otherwise pass.
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
  };
  for (const SagPolynomial& sag : polynomials) {
    for (const double r : radii) {
      const SagValue both = sag_height_and_slope(sag, r);
      ASSERT_TRUE(same(both.height, sag_height(sag, r))) << r;
      ASSERT_TRUE(same(both.slope, sag_slope(sag, r))) << r;
    }
  }
}

TEST(Sag, UnusableNormalisationRadiusGivesNaNAndAnInvalidSurface) {
  // A normalisation radius that is zero, tiny, negative, infinite or NaN makes both the height and
  // the slope NaN.
  for (const double a : {0.0, 1e-9, -1.0, kInf, kNaN}) {
    SCOPED_TRACE(a);
    SagPolynomial sag = kLst.primary.sag;
    sag.norm_radius_m = a;
    EXPECT_TRUE(std::isnan(sag_height(sag, 1.0)));
    EXPECT_TRUE(std::isnan(sag_slope(sag, 1.0)));
    // Brace order is vertex z, inner radius, outer radius and sag, matching the push_back above.
    EXPECT_FALSE(surface_is_valid({0.0, 0.0, 1.0, sag}));
  }
}

TEST(SurfaceValidity, Rules) {
  const AsphericSurface good = *kPrescriptions[2].secondary;
  EXPECT_TRUE(surface_is_valid(good));
  struct Case {
    const char* name;
    double AsphericSurface::*field;
    double value;
  };
  // The good surface's outer radius is 0.9, so the first case leaves an empty annulus.
  constexpr Case kCases[] = {{"inner equals outer", &AsphericSurface::inner_radius_m, 0.9},
                             {"negative inner", &AsphericSurface::inner_radius_m, -0.1},
                             {"outer 1e-9", &AsphericSurface::outer_radius_m, 1e-9},
                             {"infinite outer", &AsphericSurface::outer_radius_m, kInf},
                             {"NaN vertex", &AsphericSurface::vertex_z_m, kNaN}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AsphericSurface surface = good;
    surface.*(c.field) = c.value;
    EXPECT_FALSE(surface_is_valid(surface));
  }
  AsphericSurface infinite_coefficient = good;
  // One infinite coefficient is enough to make the surface invalid.
  infinite_coefficient.sag.coefficients[7] = kInf;
  EXPECT_FALSE(surface_is_valid(infinite_coefficient));
}

TEST(PrescriptionValidity, Rules) {
  // Every built-in prescription must pass the rule unchanged.
  for (const TelescopePrescription& p : kPrescriptions) EXPECT_TRUE(prescription_is_valid(p)) << p.design_name;
  struct Case {
    const char* name;
    void (*spoil)(TelescopePrescription&);
    bool valid;
  };
  // Each spoil function changes one field of a fresh copy of kLst.
  const Case cases[] = {
      {"empty name", [](TelescopePrescription& p) { p.design_name = ""; }, false},
      {"empty version", [](TelescopePrescription& p) { p.model_version = ""; }, false},
      {"NaN focal plane", [](TelescopePrescription& p) { p.focal_plane_z_m = kNaN; }, false},
      {"focal radius 0", [](TelescopePrescription& p) { p.focal_plane_radius_m = 0.0; }, false},
      {"hole as wide as the mirror", [](TelescopePrescription& p) { p.primary.inner_radius_m = 11.5; }, false},
      {"negative hole", [](TelescopePrescription& p) { p.primary.inner_radius_m = -1.0; }, false},
      {"sphere radius 1e-9", [](TelescopePrescription& p) { p.primary.sphere_radius_m = 1e-9; }, false},
      {"bad secondary", [](TelescopePrescription& p) { p.secondary = AsphericSurface{0.0, 1.0, 1.0, {}}; }, false},
      // The primary's own polynomial is not part of the rule.
      {"unusable primary sag", [](TelescopePrescription& p) { p.primary.sag.norm_radius_m = 0.0; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelescopePrescription p = kLst;
    c.spoil(p);
    EXPECT_EQ(prescription_is_valid(p), c.valid);
  }
}

TEST(IntersectAspheric, ParallelRayMeetsTheParaboloid) {
  const Ray ray{{1, 0, 60}, {0, 0, -1}};
  const auto hit = intersect_primary(ray, kLst.primary);
  ASSERT_TRUE(hit);
  // t is 60 minus the sag height of 0.0089286 at r = 1. The point's z, worked back from t, differs
  // from sag_height only in its last digits.
  EXPECT_EQ(hit->t, 59.99107142857143);
  testing::expect_exact(hit->point, {1, 0, 0.008928571428569398});
  // The normal is (−slope, 0, 1)/sqrt(1 + slope²) with slope 0.017857, which gives x = −0.017854
  // and z = 0.99984.
  testing::expect_exact(hit->normal, {-0.01785429641688294, 0, 0.9998405993454448});
}

TEST(IntersectAspheric, NoHit) {
  const AsphericSurface lst{0.0, 0.0, 11.5, kLst.primary.sag};
  AsphericSurface holed = lst;
  holed.inner_radius_m = 2.0;
  struct Case {
    const char* name;
    Ray ray;
    AsphericSurface surface;
    double t_min;
  };
  const Case cases[] = {{"horizontal ray", {{0, 0, 1}, {1, 0, 0}}, lst, kTolerance},
                        {"outside the rim", {{20, 0, 60}, {0, 0, -1}}, lst, kTolerance},
                        {"in the hole", {{1, 0, 60}, {0, 0, -1}}, holed, kTolerance},
                        {"surface behind", {{1, 0, -5}, {0, 0, -1}}, lst, kTolerance},
                        {"zero direction", {{1, 0, 60}, {0, 0, 0}}, lst, kTolerance},
                        {"NaN origin", {{kNaN, 0, 60}, {0, 0, -1}}, lst, kTolerance},
                        {"negative t_min", {{1, 0, 60}, {0, 0, -1}}, lst, -1.0},
                        {"t_min beyond the hit", {{1, 0, 60}, {0, 0, -1}}, lst, 61.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(intersect_aspheric(c.ray, c.surface, c.t_min));
  }
}

TEST(IntersectPrimary, SphereCap) {
  const auto hit = intersect_primary({{0.5, 0, 60}, {0, 0, -1}}, kMst.primary);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->t, 59.99609351155232);
  testing::expect_exact(hit->point, {0.5, 0, 0.003906488447682932});
  // The quoted normal's last digits come from fused multiply-add, which this
  // build keeps off: allow a couple of ulps.
  EXPECT_NEAR(hit->normal.x, 0.015625, 4e-18);
  EXPECT_EQ(hit->normal.y, 0.0);
  EXPECT_NEAR(hit->normal.z, -0.9998779222360099, 3e-16);

  // Unlike the bare sphere test in scene_test, intersect_primary finds no hit for the ray at x =
  // 7.
  EXPECT_FALSE(intersect_primary({{7, 0, 60}, {0, 0, -1}}, kMst.primary));
  const auto inside = intersect_primary({{0, 0, 20}, {0, 0, -1}}, kMst.primary);
  ASSERT_TRUE(inside);
  // Down the axis, the lower crossing at the vertex is taken, at t = 20.
  EXPECT_EQ(inside->t, 20.0);
  testing::expect_exact(inside->point, {0, 0, 0});
}

TEST(ReflectRay, StartsAtTheHitPoint) {
  const SurfaceHit hit{1.0, {1, 2, 3}, {0, 0, 1}};
  // Reflecting (0, 0, −1) about the normal (0, 0, 1) reverses it; the new ray starts at the hit
  // point, not at the old origin.
  const auto ray = reflect_ray({{1, 2, 4}, {0, 0, -1}}, hit);
  ASSERT_TRUE(ray);
  testing::expect_exact(ray->origin, {1, 2, 3});
  testing::expect_exact(ray->direction, {0, 0, 1});
  // A zero normal cannot define a reflection, so no ray is returned.
  EXPECT_FALSE(reflect_ray({{1, 2, 4}, {0, 0, -1}}, {1.0, {1, 2, 3}, {0, 0, 0}}));
}

}  // namespace
}  // namespace raylume
