// Segmented primaries against the textbook: one facet as large as the dish
// is the monolithic sphere; the facets' area is the light they catch; the
// lookup finds what a search of every facet finds; the arrival-time spread
// of sphere- and paraboloid-based layouts; and the spot each kind of error
// makes.
#include "trace/dish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/counter_rng.h"
#include "model/sampling.h"
#include "model/units.h"
#include "prescription/surface.h"
#include "tests/test_support.h"

namespace raylume {
namespace {

using testing::expect_exact;

constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kStartHeightM = 60.0;

Dish dish_of(const FacetRule& rule, const DishSurface& surface, const FacetErrors& errors = {}) {
  const auto outlines = lay_out_outlines(rule, kMostFacets);
  const auto built = build_dish(facets_on_dish(*outlines, rule, surface), errors);
  if (const auto* fault = std::get_if<DishFault>(&built)) ADD_FAILURE() << fault->reason;
  return std::get<Dish>(built);
}

// The photons of the on-axis beam (or of a field angle) over a disc.
std::vector<Ray> beam_rays(std::uint64_t count, double radius, double field_x_deg = 0, double field_y_deg = 0) {
  const auto beam = parallel_beam(
      count, {field_x_deg * kDegreesToRadians, field_y_deg * kDegreesToRadians, kStartHeightM, 400.0}, radius);
  std::vector<Ray> rays;
  for (std::uint64_t i = 0; i < count; ++i) {
    const SourcePhoton photon = beam_photon(*beam, i);
    rays.push_back({photon.origin, *normalize(photon.direction)});
  }
  return rays;
}

// A photon's way through the dish to the focal plane z = plane_z: the point
// it reaches and the length of its path from the start disc.
struct Arrival {
  Vec3 point;
  double path_m;
};

std::optional<Arrival> arrive(const Ray& ray, const Dish& dish, std::uint64_t photon_id, double plane_z) {
  const auto hit = intersect_dish(ray, dish);
  if (!hit) return std::nullopt;
  const auto reflected = reflect_on_dish(ray, hit->hit, dish, photon_id, 0);
  const auto t = intersect_plane_z(*reflected, plane_z);
  if (!t) return std::nullopt;
  return Arrival{point_at(*reflected, *t), hit->hit.t + *t};
}

TEST(Dish, OneFacetAsLargeAsTheDishIsTheMonolithicSphere) {
  PrimaryMirror sphere;
  sphere.outer_radius_m = 6.0;
  sphere.sphere_radius_m = 32.0;
  const Facet whole{{FacetShape::round, 0, 0, 12.0}, {0, 0, 0}, 16.0, {0, 0, 16.0}};
  const Dish dish = std::get<Dish>(build_dish({&whole, 1}, {}));
  int hits = 0;
  for (const auto& [fx, fy] : {std::pair{0.0, 0.0}, {0.7, 0.0}, {-1.5, 0.4}, {5.0, 3.0}}) {
    SCOPED_TRACE(::testing::Message() << "field " << fx << ", " << fy);
    for (const Ray& ray : beam_rays(3000, 6.5, fx, fy)) {
      const auto expected = intersect_primary(ray, sphere);
      const auto hit = intersect_dish(ray, dish);
      ASSERT_EQ(hit.has_value(), expected.has_value());
      if (!hit) continue;
      ++hits;
      EXPECT_EQ(hit->hit.t, expected->t);
      expect_exact(hit->hit.point, expected->point);
      expect_exact(hit->hit.normal, expected->normal);
      const Ray reflected = *reflect_on_dish(ray, hit->hit, dish, 0, 0);
      expect_exact(reflected.direction, reflect_ray(ray, *expected)->direction);
    }
  }
  EXPECT_GT(hits, 8000);
}

// The share of an evenly spread beam the facets catch is their area over the
// beam's: N (sqrt(3) / 2) s^2 for hexagons, N pi d^2 / 4 for discs.
TEST(Dish, TheFacetsCatchTheLightOfTheirArea) {
  struct Case {
    const char* name;
    FacetRule rule;
    DishSurface surface;
    double facet_area;
  };
  const Case cases[] = {
      {"hexagons of 1.2 m on a sphere",
       {FacetShape::hexagon, 1.2, 0.03, 0.8, 6.2},
       {DishKind::sphere, 0, 16, 16},
       kSqrt3 / 2 * 1.2 * 1.2},
      {"discs of 1.5 m on a paraboloid",
       {FacetShape::round, 1.5, 0.05, 0.0, 11.5},
       {DishKind::paraboloid, 0, 28},
       kPi * 1.5 * 1.5 / 4},
      {"hexagons edge to edge",
       {FacetShape::hexagon, 0.9, 0.0, 0.0, 6.0},
       {DishKind::sphere, 0, 16, 19.2},
       kSqrt3 / 2 * 0.9 * 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dish dish = dish_of(c.rule, c.surface);
    const double area = static_cast<double>(dish.facets.size()) * c.facet_area;
    EXPECT_NEAR(mirror_area_m2(dish), area, 1e-12 * area);
    const auto rays = beam_rays(200000, c.rule.outer_radius_m);
    const auto caught =
        std::count_if(rays.begin(), rays.end(), [&](const Ray& ray) { return intersect_dish(ray, dish); });
    const double beam_area = kPi * c.rule.outer_radius_m * c.rule.outer_radius_m;
    EXPECT_NEAR(static_cast<double>(caught) / static_cast<double>(rays.size()), area / beam_area, 0.002);
  }
}

// The first facet met, found by the grid, is the one a search of every
// facet finds: its sphere solved the textbook way, the lower cap, the
// outline, the nearest. Rays of many directions, some far from the axis,
// through a dish of several hundred tilted facets.
TEST(Dish, TheGridFindsWhatASearchOfEveryFacetFinds) {
  const FacetRule rule{FacetShape::hexagon, 0.6, 0.02, 0.0, 6.2};
  const Dish dish = dish_of(rule, {DishKind::sphere, 0, 16, 16}, {5, 0.5, 0.05, 0.05});
  ASSERT_GT(dish.facets.size(), 300u);
  const auto search = [&](const Ray& ray) {
    std::optional<std::pair<double, std::uint32_t>> best;
    for (std::uint32_t k = 0; k < dish.facets.size(); ++k) {
      const FacetMirror& f = dish.facets[k];
      const Vec3 w = ray.origin - f.sphere_center_m;
      const double b = dot(w, ray.direction);
      const double disc = b * b - (dot(w, w) - f.sphere_radius_m * f.sphere_radius_m);
      if (disc < 0) continue;
      for (const double t : {-b - std::sqrt(disc), -b + std::sqrt(disc)}) {
        const Vec3 p = point_at(ray, t);
        if (t <= kTolerance || p.z > f.sphere_center_m.z) continue;
        if (outline_contains(f.outline, p.x, p.y) && (!best || t < best->first)) best = {t, k};
        break;
      }
    }
    return best;
  };
  int hits = 0;
  for (const auto& [fx, fy] : {std::pair{0.0, 0.0}, {1.0, -0.5}, {-8.0, 4.0}, {35.0, 0.0}, {0.0, -60.0}}) {
    SCOPED_TRACE(::testing::Message() << "field " << fx << ", " << fy);
    for (Ray ray : beam_rays(4000, 6.4, fx, fy)) {
      // Every ray starts just above the dish, so that steep ones still meet it.
      ray.origin = point_at(ray, (ray.origin.z - 2.0) / -ray.direction.z);
      const auto expected = search(ray);
      const auto hit = intersect_dish(ray, dish);
      ASSERT_EQ(hit.has_value(), expected.has_value());
      if (!hit) continue;
      ++hits;
      EXPECT_EQ(hit->facet, expected->second);
      EXPECT_NEAR(hit->hit.t, expected->first, 1e-9);
    }
  }
  EXPECT_GT(hits, 5000);
}

// Light falling in a gap passes; light down the axis onto a facet's centre
// is reflected through the focus.
TEST(Dish, GapsPassAndFacetCentresReflectToTheFocus) {
  const FacetRule rule{FacetShape::hexagon, 1.2, 0.05, 0.0, 6.2};
  const DishSurface surface{DishKind::sphere, 0.3, 16, 19.2};
  const Dish dish = dish_of(rule, surface);
  const Vec3 focus = dish_focus(surface);
  for (std::uint32_t k = 0; k < dish.facets.size(); ++k) {
    const FacetOutline& o = dish.facets[k].outline;
    SCOPED_TRACE(::testing::Message() << "facet " << k + 1);
    const Ray onto_centre{{o.center_x_m, o.center_y_m, kStartHeightM}, {0, 0, -1}};
    const auto hit = intersect_dish(onto_centre, dish);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->facet, k);
    const Ray reflected = *reflect_on_dish(onto_centre, hit->hit, dish, 0, 0);
    EXPECT_NEAR(length(cross(focus - reflected.origin, reflected.direction)), 0.0, 1e-12);
    // Half a pitch along x is the middle of the gap to the next facet.
    const Ray into_gap{{o.center_x_m + (rule.size_m + rule.gap_m) / 2, o.center_y_m, kStartHeightM}, {0, 0, -1}};
    EXPECT_FALSE(intersect_dish(into_gap, dish));
  }
}

TEST(Dish, FacetsThatCannotBeBuiltAreNamed) {
  const Facet centre{{FacetShape::hexagon, 0, 0, 1.2}, {0, 0, 0}, 16, {0, 0, 16}};
  const Facet beside{{FacetShape::hexagon, 1.25, 0, 1.2}, {1.25, 0, 0.05}, 16, {0, 0, 16}};
  // Over the flats of both, named by the earlier.
  const Facet overlapping{{FacetShape::round, 0.7, 0.3, 0.4}, {0.7, 0.3, 0.05}, 16, {0, 0, 16}};
  const Facet aimed_down{{FacetShape::round, 3, 3, 1.0}, {3, 3, 0.5}, 16, {3, 3, -1}};
  const Facet short_sighted{{FacetShape::hexagon, -3, 0, 1.2}, {-3, 0, 0.3}, 0.3, {0, 0, 16}};
  const Facet far_left{{FacetShape::round, -1e308, 0, 1.0}, {-1e308, 0, 0}, 16, {0, 0, 16}};
  const Facet far_right{{FacetShape::round, 1e308, 0, 1.0}, {1e308, 0, 0}, 16, {0, 0, 16}};
  const Facet not_a_number{{FacetShape::round, 3, testing::kNaN, 1.0}, {3, 0, 0}, 16, {0, 0, 16}};
  struct Case {
    const char* name;
    std::vector<Facet> facets;
    FacetErrors errors;
    std::size_t facet;
    std::optional<std::size_t> other;
    std::string reason;
  };
  const Case cases[] = {
      {"an overlap", {centre, beside, overlapping}, {}, 2, 0, "overlaps"},
      {"an aim straight below", {centre, aimed_down}, {}, 1, std::nullopt,
       "its aim point is its centre, or lies straight below it"},
      {"a sphere smaller than the outline", {centre, short_sighted}, {}, 1, std::nullopt,
       "its sphere, of radius 0.6 m, does not reach over its whole outline"},
      {"facets farther apart than a double holds", {far_left, far_right}, {}, 0, std::nullopt,
       "the facets spread too far, or share too few cells, to be found"},
      {"a number not finite", {centre, not_a_number}, {}, 1, std::nullopt,
       "its position, size, focal length and aim point must be finite numbers, its size and focal length above 1e-9 "
       "m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto built = build_dish(c.facets, c.errors);
    ASSERT_TRUE(std::holds_alternative<DishFault>(built));
    const DishFault& fault = std::get<DishFault>(built);
    EXPECT_EQ(fault.facet, c.facet);
    EXPECT_EQ(fault.other, c.other);
    EXPECT_EQ(fault.reason, c.reason);
  }
  // Tilts of a hundred degrees turn some facet upside down: the first whose
  // normal, turned, points down is named.
  std::vector<Facet> small;
  for (int i = 0; i < 50; ++i) small.push_back({{FacetShape::round, 0.02 * i, 0, 0.01}, {0.02 * i, 0, 0}, 16, {0, 0, 16}});
  const FacetErrors wild{3, 100.0};
  std::size_t first_down = small.size();
  for (std::size_t k = 0; k < small.size() && first_down == small.size(); ++k) {
    const FacetDraw draw = draw_facet_errors(wild, k + 1);
    if (turn_direction(*aimed_normal(small[k]), draw.tilt_1_rad, draw.tilt_2_rad).z <= 0) first_down = k;
  }
  ASSERT_LT(first_down, small.size());
  const auto upside_down = build_dish(small, wild);
  ASSERT_TRUE(std::holds_alternative<DishFault>(upside_down));
  EXPECT_EQ(std::get<DishFault>(upside_down).facet, first_down);
  EXPECT_EQ(std::get<DishFault>(upside_down).reason, "its tilt error turns it to face downwards");
  // A focal-length error as large as the focal length leaves some facet
  // with none.
  std::vector<Facet> many;
  for (int i = 0; i < 50; ++i) many.push_back({{FacetShape::round, 2.0 * i, 0, 1.0}, {2.0 * i, 0, 0}, 16, {0, 0, 16}});
  const auto built = build_dish(many, {1, 0, 1.0});
  ASSERT_TRUE(std::holds_alternative<DishFault>(built));
  EXPECT_TRUE(std::get<DishFault>(built).reason.starts_with("its focal length with its error, -"));
}

// Light reflected at the centre of a facet at height h of a layout on a
// sphere of radius R reaches the focus earlier than the vertex ray by about
// (h^2 / c)(1 / R - 1 / 2f); on the paraboloid of the focal length, at the
// same time. (The rim's lead on the classic R = f layout is R - sqrt(R^2 -
// h^2) exactly, 3% above the estimate at h = 5.5 m.)
TEST(Dish, ArrivalLeadOfTheFacetCentres) {
  struct Case {
    const char* name;
    DishSurface surface;
    double bound;  // of the lead against the estimate, as a fraction of the estimate
  };
  const Case cases[] = {
      {"the classic sphere, R = f", {DishKind::sphere, 0, 16, 16}, 0.05},
      {"an intermediate sphere, R = 1.2 f", {DishKind::sphere, 0, 16, 19.2}, 0.05},
      {"the paraboloid", {DishKind::paraboloid, 0, 16}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FacetRule rule{FacetShape::hexagon, 1.2, 0.02, 0.0, 6.2};
    const Dish dish = dish_of(rule, c.surface);
    const Vec3 focus = dish_focus(c.surface);
    const double vertex_path = kStartHeightM + c.surface.focal_length_m;
    const double inverse_r = c.surface.kind == DishKind::sphere ? 1.0 / c.surface.sphere_radius_m : 0.0;
    double largest_h = 0;
    for (const FacetMirror& facet : dish.facets) {
      const FacetOutline& o = facet.outline;
      const Ray down{{o.center_x_m, o.center_y_m, kStartHeightM}, {0, 0, -1}};
      const auto hit = intersect_dish(down, dish);
      const double path = hit->hit.t + length(focus - hit->hit.point);
      const double lead_ns = (vertex_path - path) / kSpeedOfLight;
      const double h = std::hypot(o.center_x_m, o.center_y_m);
      largest_h = std::max(largest_h, h);
      const double estimate_ns = h * h / kSpeedOfLight * (inverse_r - 1.0 / (2 * c.surface.focal_length_m));
      if (c.surface.kind == DishKind::paraboloid) {
        EXPECT_NEAR(lead_ns, 0.0, 1e-12);
      } else if (h > 3.0) {
        EXPECT_NEAR(lead_ns / estimate_ns, 1.0, c.bound) << "h = " << h;
      }
    }
    EXPECT_GT(largest_h, 5.0);
  }
}

// Arrival times over the whole on-axis beam: for a disc filled evenly out to
// radius a, h^2 is spread evenly, so the RMS spread is (a^2 / (c sqrt(12)))
// (1 / R - 1 / 2f): about 1.1 ns for a 12 m dish with R = f = 16 m. The
// paraboloid-based layout keeps only what its facets' own size leaves.
TEST(Dish, ArrivalSpreadOfAnEvenlyFilledDish) {
  const FacetRule rule{FacetShape::hexagon, 0.3, 0.005, 0.0, 6.0};
  const double expected_ns = 36.0 / (kSpeedOfLight * std::sqrt(12.0)) * (1.0 / 16 - 1.0 / 32);
  const auto rms_spread_ns = [&](const DishSurface& surface) {
    const Dish dish = dish_of(rule, surface);
    std::vector<double> times;
    const auto rays = beam_rays(40000, rule.outer_radius_m);
    for (std::uint64_t i = 0; i < rays.size(); ++i) {
      if (const auto arrival = arrive(rays[i], dish, i, 16.0)) times.push_back(arrival->path_m / kSpeedOfLight);
    }
    double mean = 0;
    for (const double t : times) mean += t / static_cast<double>(times.size());
    double squares = 0;
    for (const double t : times) squares += (t - mean) * (t - mean);
    return std::sqrt(squares / static_cast<double>(times.size()));
  };
  const double sphere_ns = rms_spread_ns({DishKind::sphere, 0, 16, 16});
  EXPECT_NEAR(sphere_ns / expected_ns, 1.0, 0.05) << sphere_ns << " ns";
  EXPECT_NEAR(expected_ns, 1.08, 0.01);
  const double paraboloid_ns = rms_spread_ns({DishKind::paraboloid, 0, 16});
  EXPECT_LT(paraboloid_ns, 0.02 * sphere_ns) << paraboloid_ns << " ns";
}

// The spot of a slow dish of small facets (2 m in radius, f = 16 m, facets
// of 7 cm aimed from the paraboloid, each of its own distance from the
// focus, so that the perfect dish focuses to a point) with one kind of error:
// - a tilt sigma s per axis turns each reflected ray by 2 s: sigma 2 s f per
//   axis on the focal plane, and a D80 of 3.59 times that (a 2-D Gaussian's
//   80% radius is sqrt(2 ln 5) sigma);
// - a roughness sigma s is applied once to the reflected ray: s f per axis;
// - a facet moved by D towards the focus, or whose focal length is (1 + e)
//   times its distance, images it D or e f beyond the focus, so its light
//   crosses the focal plane on its outline scaled by D / f or e: over many
//   facets an RMS radius of sqrt(5/12) a sigma_D / f or sqrt(5/12) a sigma_e,
//   a hexagon of corner radius a having an RMS radius of sqrt(5/12) a.
TEST(Dish, EachErrorMakesTheSpotOfItsKnownWidth) {
  constexpr double f = 16.0;
  const FacetRule rule{FacetShape::hexagon, 0.07, 0.002, 0.0, 2.0, FacetFocalLength::distance};
  const double a = rule.size_m / kSqrt3;
  const double s = 0.05 * kDegreesToRadians;
  struct Case {
    const char* name;
    FacetErrors errors;
    double sigma_per_axis;  // 0: not a Gaussian spot
    double rms_radius;
  };
  const Case cases[] = {
      {"tilt", {11, 0.05}, 2 * s * f, 2 * s * f * std::sqrt(2.0)},
      {"roughness", {11, 0, 0, 0, 0.05}, s * f, s * f * std::sqrt(2.0)},
      {"position", {11, 0, 0, 0.5}, 0, std::sqrt(5.0 / 12) * a * 0.5 / f},
      {"focal length", {11, 0, 0.05}, 0, std::sqrt(5.0 / 12) * a * 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dish dish = dish_of(rule, {DishKind::paraboloid, 0, f}, c.errors);
    ASSERT_GT(dish.facets.size(), 2500u);
    std::vector<Vec3> points;
    const auto rays = beam_rays(40000, rule.outer_radius_m);
    for (std::uint64_t i = 0; i < rays.size(); ++i) {
      if (const auto arrival = arrive(rays[i], dish, i, f)) points.push_back(arrival->point);
    }
    Vec3 centroid;
    for (const Vec3& p : points) centroid = centroid + p * (1.0 / static_cast<double>(points.size()));
    double xx = 0, yy = 0;
    std::vector<double> radii;
    for (const Vec3& p : points) {
      xx += (p.x - centroid.x) * (p.x - centroid.x);
      yy += (p.y - centroid.y) * (p.y - centroid.y);
      radii.push_back(std::hypot(p.x - centroid.x, p.y - centroid.y));
    }
    const double n = static_cast<double>(points.size());
    EXPECT_NEAR(std::sqrt((xx + yy) / n) / c.rms_radius, 1.0, 0.05);
    if (c.sigma_per_axis == 0) continue;
    EXPECT_NEAR(std::sqrt(xx / n) / c.sigma_per_axis, 1.0, 0.05);
    EXPECT_NEAR(std::sqrt(yy / n) / c.sigma_per_axis, 1.0, 0.05);
    std::nth_element(radii.begin(), radii.begin() + static_cast<long>(0.8 * n), radii.end());
    const double d80 = 2 * radii[static_cast<std::size_t>(0.8 * n)];
    EXPECT_NEAR(d80 / (3.59 * c.sigma_per_axis), 1.0, 0.05);
  }
}

}  // namespace
}  // namespace raylume
