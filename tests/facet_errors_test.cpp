#include "trace/facet_errors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/ray.h"
#include "model/units.h"

namespace raylume {
namespace {

double angle_between(const Vec3& a, const Vec3& b) { return std::atan2(length(cross(a, b)), dot(a, b)); }

// The turn is by hypot(angle_1, angle_2), into a unit vector, about axes
// that are perpendicular: turns by (a, 0) and by (0, a) move v at right
// angles. Directions along and across every axis, and oblique ones.
TEST(TurnDirection, TurnsByTheAnglesGivenAboutTwoAxesAcrossTheVector) {
  const Vec3 directions[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0.3, -0.4, 0.866}, {0.6, 0.64, -0.48}};
  for (const Vec3& d : directions) {
    const Vec3 v = *normalize(d);
    SCOPED_TRACE(::testing::Message() << v.x << ", " << v.y << ", " << v.z);
    for (const auto& [a1, a2] : {std::pair{0.001, 0.0}, {0.0, -0.002}, {3e-4, 4e-4}, {0.5, -1.2}}) {
      const Vec3 turned = turn_direction(v, a1, a2);
      EXPECT_NEAR(length(turned), 1.0, 1e-15);
      EXPECT_NEAR(angle_between(v, turned), std::hypot(a1, a2), 1e-12);
    }
    const Vec3 first = turn_direction(v, 1e-3, 0) - v;
    const Vec3 second = turn_direction(v, 0, 1e-3) - v;
    EXPECT_NEAR(dot(first, second) / (length(first) * length(second)), 0.0, 1e-3);
    EXPECT_EQ(turn_direction(v, 0, 0), v);
  }
}

struct Moments {
  double mean = 0.0;
  double rms = 0.0;
};

template <class Value>
Moments moments(int count, Value value) {
  double sum = 0.0, squares = 0.0;
  for (int i = 0; i < count; ++i) {
    const double x = value(i);
    sum += x;
    squares += x * x;
  }
  return {sum / count, std::sqrt(squares / count)};
}

// Over 40000 facets each error has its sigma and no bias; the bounds are
// about five standard errors of the estimates (the seed is fixed).
TEST(FacetErrors, EachFacetDrawsItsErrorsWithTheirSigmas) {
  const FacetErrors errors{7, 0.02, 0.015, 0.004};
  constexpr int kFacets = 40000;
  const auto draw = [&](int i) { return draw_facet_errors(errors, static_cast<std::uint64_t>(i) + 1); };
  struct Case {
    const char* name;
    double sigma;
    double (*value)(const FacetDraw&);
  };
  const Case cases[] = {
      {"tilt about the first axis", 0.02 * kDegreesToRadians, [](const FacetDraw& d) { return d.tilt_1_rad; }},
      {"tilt about the second axis", 0.02 * kDegreesToRadians, [](const FacetDraw& d) { return d.tilt_2_rad; }},
      {"focal length", 0.015, [](const FacetDraw& d) { return d.focal_length_fraction; }},
      {"position", 0.004, [](const FacetDraw& d) { return d.position_m; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Moments m = moments(kFacets, [&](int i) { return c.value(draw(i)); });
    EXPECT_NEAR(m.mean / c.sigma, 0.0, 0.025);
    EXPECT_NEAR(m.rms / c.sigma, 1.0, 0.018);
  }
  // A facet's errors are its own: the same on every call, another facet's
  // and another seed's differ.
  EXPECT_EQ(draw(5).tilt_1_rad, draw(5).tilt_1_rad);
  EXPECT_NE(draw(5).tilt_1_rad, draw(6).tilt_1_rad);
  EXPECT_NE(draw(5).tilt_1_rad, draw_facet_errors({8, 0.02}, 6).tilt_1_rad);
  const FacetDraw perfect = draw_facet_errors({7}, 6);
  EXPECT_EQ(std::fabs(perfect.tilt_1_rad) + std::fabs(perfect.tilt_2_rad) + std::fabs(perfect.focal_length_fraction) +
                std::fabs(perfect.position_m),
            0.0);
}

// The roughness turns each reflection once, by a 2-D Gaussian: the mean
// square angle is 2 sigma^2, and with a wider component taken by a fraction
// w of reflections, 2 ((1 - w) sigma^2 + w sigma_wide^2). Each bound is about
// five standard errors of the estimate, which the rare wide turns widen.
TEST(FacetErrors, RoughnessTurnsEachReflectionByItsGaussians) {
  const Vec3 reflected = *normalize({0.2, -0.1, 0.97});
  struct Case {
    const char* name;
    FacetErrors errors;
    double mean_square_deg2;
    double bound;
  };
  const Case cases[] = {
      {"one component", {3, 0, 0, 0, 0.01}, 2 * 0.01 * 0.01, 0.016},
      {"a wider component for a tenth", {3, 0, 0, 0, 0.01, 0.1, 0.1}, 2 * (0.9 * 0.01 * 0.01 + 0.1 * 0.1 * 0.1), 0.063},
      {"the wider component alone", {3, 0, 0, 0, 0.0, 0.05, 1.0}, 2 * 0.05 * 0.05, 0.016},
  };
  constexpr int kPhotons = 100000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Moments m = moments(kPhotons, [&](int i) {
      return angle_between(reflected, roughen(reflected, c.errors, static_cast<std::uint64_t>(i), 0)) /
             kDegreesToRadians;
    });
    EXPECT_NEAR(m.rms * m.rms / c.mean_square_deg2, 1.0, c.bound);
  }
  // Without roughness the direction is the one reflected, to the bit; with
  // it, each photon's reflection is its own and its next reflection another.
  EXPECT_EQ(roughen(reflected, {3, 0.5, 0.1, 0.1}, 11, 0), reflected);
  const FacetErrors rough{3, 0, 0, 0, 0.01};
  EXPECT_EQ(roughen(reflected, rough, 11, 0), roughen(reflected, rough, 11, 0));
  EXPECT_NE(roughen(reflected, rough, 11, 0), roughen(reflected, rough, 12, 0));
  EXPECT_NE(roughen(reflected, rough, 11, 0), roughen(reflected, rough, 11, 1));
}

}  // namespace
}  // namespace raylume
