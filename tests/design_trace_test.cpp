// raylume_trace's trace against textbook answers: the paraboloid's plate
// scale and coma, the sphere's best focus, the Cassegrain's and the
// Ritchey-Chretien's coma, opaque mirrors, a beam that fills the primary
// whatever its start; the light that arrives: a rod's shadow, reflectivities,
// the spectra's photons.
#include "trace/design_optics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/units.h"
#include "trace/design_beam.h"
#include "trace/design_file.h"
#include "trace/design_trace.h"
#include "trace/spectrum.h"

namespace raylume {
namespace {

// The focal-plane points of the detected photons of a beam.
struct Spot {
  std::uint64_t photons = 0;
  std::uint64_t detected = 0;
  std::uint64_t blocked = 0;
  double centroid_x = 0.0;
  double centroid_y = 0.0;
  double rms = 0.0;
};

Spot trace_spot(const Design& design, double field_x_deg, std::uint64_t photons = 20000) {
  const auto beam = design_beam(photons, {field_x_deg * kDegreesToRadians, 0.0, design.start_height_m, 400.0}, design);
  EXPECT_TRUE(beam.has_value());
  std::vector<Vec3> points;
  Spot spot;
  spot.photons = photons;
  for (std::uint64_t i = 0; i < photons; ++i) {
    const PhotonPath path = trace_design_photon(design_beam_photon(*beam, i), design);
    if (path.status == PathStatus::blocked_obscurer) ++spot.blocked;
    if (path.status == PathStatus::detected) points.push_back(path.points[path.point_count - 1]);
  }
  spot.detected = points.size();
  for (const Vec3& p : points) {
    spot.centroid_x += p.x / static_cast<double>(points.size());
    spot.centroid_y += p.y / static_cast<double>(points.size());
  }
  for (const Vec3& p : points) {
    const double dx = p.x - spot.centroid_x;
    const double dy = p.y - spot.centroid_y;
    spot.rms += (dx * dx + dy * dy) / static_cast<double>(points.size());
  }
  spot.rms = std::sqrt(spot.rms);
  return spot;
}

Design filled(Design design) {
  design.beam = BeamStart::filled;
  design.opaque_mirrors = true;
  return design;
}

Design example(const std::string& name) {
  auto read = read_design_file(std::string(RAYLUME_SOURCE_DIR) + "/docs/designs/" + name);
  if (const auto* error = std::get_if<DesignError>(&read)) ADD_FAILURE() << error->message;
  return std::get<Design>(read);
}

Vec3 direction_at(double field_x_deg) {
  const double t = std::tan(field_x_deg * kDegreesToRadians);
  const double n = std::sqrt(t * t + 1.0);
  return {t / n, 0.0, -1.0 / n};
}

// A paraboloid of focal length f and focal ratio F: the chief ray lands at
// f tan(angle), the spot's centroid, displaced by coma, at
// f (1 + 1 / (16 F^2)) tan(angle) to third order, and every photon of the
// filled beam is detected.
TEST(DesignOptics, AParaboloidsPlateScaleAndComa) {
  // The LST's paraboloid at f/1.2, where the orders above the third add
  // about 3% to the coma, and the same stopped down to f/4, where they add
  // a tenth of that.
  struct Case {
    double outer_radius_m;
    double tolerance;
  };
  for (const Case c : {Case{11.5, 0.04}, Case{3.5, 0.005}}) {
    Design lst = filled(design_of(kPrescriptions[0]));
    lst.primary.outer_radius_m = c.outer_radius_m;
    const double f = 28.0;
    const double focal_ratio = f / (2.0 * lst.primary.outer_radius_m);
    SCOPED_TRACE(focal_ratio);
    EXPECT_NEAR(*paraxial_focal_length(lst), f, 1e-8 * f);
    for (const double angle : {0.5, 1.0, 2.0}) {
      SCOPED_TRACE(angle);
      const double tangent = std::tan(angle * kDegreesToRadians);
      const auto chief = chief_ray_landing(lst, direction_at(angle));
      ASSERT_TRUE(chief.has_value());
      EXPECT_NEAR(chief->x, f * tangent, 1e-12 * f);
      const Spot spot = trace_spot(lst, angle);
      EXPECT_EQ(spot.detected, spot.photons);
      const double coma = f * tangent / (16.0 * focal_ratio * focal_ratio);
      EXPECT_NEAR(spot.centroid_x - chief->x, coma, c.tolerance * coma);
    }
  }
}

// A sphere of radius R: the marginal rays of height h focus LA = h^2 / (4 R)
// short of the paraxial focus R / 2; the least-RMS plane lies 2/3 of LA from
// it, where the RMS radius is TSA / 6, TSA = LA h / (R / 2) (third order).
TEST(DesignOptics, ASpheresBestFocus) {
  Design mst = filled(design_of(kPrescriptions[1]));
  const double radius = *mst.primary.sphere_radius_m;
  const double h = mst.primary.outer_radius_m;
  const double paraxial = radius / 2.0;
  const double la = h * h / (4.0 * radius);
  const double tsa = la * h / paraxial;
  EXPECT_NEAR(*paraxial_focal_length(mst), paraxial, 1e-6 * paraxial);
  const auto rms_at = [&](double z) {
    mst.focal.z_m = z;
    return trace_spot(mst, 0.0, 5000).rms;
  };
  // Golden-section search for the least RMS between the marginal and the
  // paraxial focus.
  double lo = paraxial - 1.5 * la;
  double hi = paraxial;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int i = 0; i < 40; ++i) {
    const double a = hi - g * (hi - lo);
    const double b = lo + g * (hi - lo);
    if (rms_at(a) < rms_at(b)) {
      hi = b;
    } else {
      lo = a;
    }
  }
  const double best = (lo + hi) / 2.0;
  // At f/1.33 the higher orders move both by several percent.
  EXPECT_NEAR(paraxial - best, 2.0 / 3.0 * la, 0.08 * la);
  EXPECT_NEAR(rms_at(best), tsa / 6.0, 0.08 * tsa / 6.0);
}

// Two-mirror telescopes of focal length 24 m at f/6: a classical Cassegrain
// has the coma of a paraboloid of the system's focal length, a
// Ritchey-Chretien none to third order; with a solid opaque primary a
// Cassegrain detects nothing.
TEST(DesignOptics, CassegrainAndRitchieChretienComa) {
  const double f = 24.0;
  const double focal_ratio = 6.0;
  const double angle = 0.1;
  const double coma = f * std::tan(angle * kDegreesToRadians) / (16.0 * focal_ratio * focal_ratio);
  for (const std::string name : {"cassegrain.toml", "ritchey_chretien.toml"}) {
    SCOPED_TRACE(name);
    Design design = example(name);
    EXPECT_NEAR(*paraxial_focal_length(design), f, 1e-6 * f);
    // The whole aperture: no hole, nothing in the way, transparent backs.
    design.primary.inner_radius_m = 0.0;
    design.opaque_mirrors = false;
    const auto chief = chief_ray_landing(design, direction_at(angle));
    ASSERT_TRUE(chief.has_value());
    // The chief ray's distortion is a few parts in a million at this angle.
    EXPECT_NEAR(chief->x, f * std::tan(angle * kDegreesToRadians), 1e-5 * chief->x);
    const Spot spot = trace_spot(design, angle);
    EXPECT_EQ(spot.detected, spot.photons);
    if (name == "cassegrain.toml") {
      EXPECT_NEAR(spot.centroid_x - chief->x, coma, 0.03 * coma);
      EXPECT_LT(trace_spot(design, 0.0).rms, 1e-12);  // confocal conics: a perfect image on the axis
    } else {
      EXPECT_LT(std::fabs(spot.centroid_x - chief->x), 0.03 * coma);
    }
    design.opaque_mirrors = true;
    const Spot solid = trace_spot(design, 0.0, 2000);
    EXPECT_EQ(solid.detected, 0u);
    EXPECT_EQ(solid.blocked, solid.photons);
  }
}

// At steep angles photons come at a deep bowl from the side, below its rim:
// an opaque mirror stops them there, so that no incoming leg runs behind the
// surface before its end.
TEST(DesignOptics, NoPhotonPassesBehindAnOpaqueMirror) {
  Design bowl = filled(design_of(kPrescriptions[0]));
  bowl.primary.conic = ConicSag{1.0, -1.0};  // z = r^2 / 2, 2 m deep at its rim
  bowl.primary.sag = SagPolynomial{{}, 1.0};
  bowl.primary.outer_radius_m = 2.0;
  bowl.focal = {0.5, 0.1, std::nullopt};
  for (const double angle : {30.0, 45.0, 60.0}) {
    SCOPED_TRACE(angle);
    const auto beam = design_beam(3000, {angle * kDegreesToRadians, 0.0, bowl.start_height_m, 400.0}, bowl);
    int blocked = 0;
    for (std::uint64_t i = 0; i < 3000; ++i) {
      const PhotonPath path = trace_design_photon(design_beam_photon(*beam, i), bowl);
      if (path.point_count < 2) continue;
      blocked += path.status == PathStatus::blocked_obscurer;
      const Vec3 a = path.points[0];
      const Vec3 b = path.points[1];
      for (int k = 1; k < 1000; ++k) {
        const Vec3 p = a + (k / 1000.0 * (1.0 - 1e-9)) * (b - a);
        const double r = std::hypot(p.x, p.y);
        if (r <= 2.0) {
          ASSERT_GE(p.z, r * r / 2.0 - 1e-9) << "photon " << i << " runs behind the mirror";
        }
      }
    }
    EXPECT_GT(blocked, 0);
  }
}

// An opaque secondary shadows the part of the primary within its radius: on
// the axis, the filled beam loses that share of the primary's area.
TEST(DesignOptics, AnOpaqueSecondaryCastsItsShadow) {
  Design sst = filled(design_of(kPrescriptions[2]));
  const double share = std::pow(sst.secondary->outer_radius_m / sst.primary.outer_radius_m, 2.0);
  const Spot spot = trace_spot(sst, 0.0);
  EXPECT_NEAR(static_cast<double>(spot.blocked) / static_cast<double>(spot.photons), share, 0.002);
  sst.opaque_mirrors = false;
  EXPECT_EQ(trace_spot(sst, 0.0).blocked, 0u);
}

// The filled beam meets the primary the same way from any start: the same
// photons land at the same points, and its area across is that of the
// primary's disc seen at the angle.
TEST(DesignOptics, AFilledBeamDoesNotDependOnItsStart) {
  Design lst = filled(design_of(kPrescriptions[0]));
  const Spot low = trace_spot(lst, 2.0);
  lst.start_height_m = 400.0;
  const Spot high = trace_spot(lst, 2.0);
  EXPECT_EQ(low.detected, low.photons);
  EXPECT_EQ(high.detected, high.photons);
  EXPECT_NEAR(high.centroid_x, low.centroid_x, 1e-12 * std::fabs(low.centroid_x));
  EXPECT_NEAR(high.rms, low.rms, 1e-9 * low.rms);
  const auto beam = design_beam(10, {2.0 * kDegreesToRadians, 0.0, 60.0, 400.0}, lst);
  const double r = lst.primary.outer_radius_m;
  EXPECT_NEAR(beam->area_m2, kPi * r * r * std::cos(2.0 * kDegreesToRadians), 1e-12 * beam->area_m2);
  // On the axis the beam is raylume_vadi's own.
  lst.start_height_m = 60.0;
  const auto axis = design_beam(10, {0.0, 0.0, 60.0, 400.0}, lst);
  EXPECT_EQ(axis->center_x_m, 0.0);
  EXPECT_EQ(axis->beam.radius, r);
}

// A curved focal surface: the on-axis focus of a paraboloid lies on it
// whatever its curvature, and the chief ray off axis lands on the sphere.
TEST(DesignOptics, ACurvedFocalSurface) {
  Design lst = filled(design_of(kPrescriptions[0]));
  for (const double rc : {-3.0, 2.5, 40.0}) {
    SCOPED_TRACE(rc);
    lst.focal.curvature_radius_m = rc;
    const Spot spot = trace_spot(lst, 0.0, 2000);
    EXPECT_EQ(spot.detected, spot.photons);
    EXPECT_LT(spot.rms, 1e-12);
    const auto chief = chief_ray_landing(lst, direction_at(1.5));
    ASSERT_TRUE(chief.has_value());
    const Vec3 from_center = *chief - Vec3{0.0, 0.0, lst.focal.z_m + rc};
    EXPECT_NEAR(length(from_center), std::fabs(rc), 1e-12 * std::fabs(rc));
    EXPECT_NEAR(chief->x / chief->z, std::tan(1.5 * kDegreesToRadians), 1e-12);  // on the line from the vertex
  }
}

// A thin rod of radius a across the whole incoming beam of radius R, high
// above the mirror's light, stops a strip of it 2a wide: 4 a R / (pi R^2) of
// the beam, whether it lies level or tilted.
TEST(DesignLight, ARodAcrossTheBeamStopsItsStrip) {
  Design lst = filled(design_of(kPrescriptions[0]));
  const double a = 0.1;
  const double r = lst.primary.outer_radius_m;
  const double share = 4.0 * a * r / (kPi * r * r);
  struct Case {
    const char* name;
    Vec3 from;
    Vec3 to;
  };
  const Case cases[] = {
      {"level", {-20.0, 0.0, 50.0}, {20.0, 0.0, 50.0}},
      {"tilted", {-20.0, -3.0, 42.0}, {20.0, 3.0, 56.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Obscuration rod;
    rod.kind = Obscuration::Kind::rod;
    rod.from_m = c.from;
    rod.to_m = c.to;
    rod.radius_m = a;
    lst.obscurations = {rod};
    const Spot spot = trace_spot(lst, 0.0, 200000);
    EXPECT_NEAR(static_cast<double>(spot.blocked) / static_cast<double>(spot.photons), share, 0.02 * share);
  }
}

// With a flat reflectivity of 0.9 on each mirror a two-mirror telescope
// passes 0.81 of a detected photon's light; every other photon keeps 0.
TEST(DesignLight, ReflectivitiesMultiply) {
  Design design = example("cassegrain.toml");
  design.primary.reflectivity.fraction = {0.9};
  design.secondary->reflectivity.fraction = {0.9};
  const auto beam = design_beam(2000, {0.0, 0.0, design.start_height_m, 400.0}, design);
  int detected = 0;
  for (std::uint64_t i = 0; i < 2000; ++i) {
    const PhotonPath path = trace_design_photon(design_beam_photon(*beam, i), design);
    const double throughput = path_throughput(path, design);
    if (path.status == PathStatus::detected) {
      ++detected;
      EXPECT_DOUBLE_EQ(throughput, 0.81);
    } else {
      EXPECT_EQ(throughput, 0.0);
    }
  }
  EXPECT_GT(detected, 1000);
  // A table, linear between its rows, and a degradation factor.
  Reflectivity table;
  table.wavelength_nm = {300.0, 500.0};
  table.fraction = {0.8, 0.9};
  table.degradation = 0.5;
  EXPECT_DOUBLE_EQ(reflectivity_at(table, 400.0), 0.85 * 0.5);
  EXPECT_DOUBLE_EQ(reflectivity_at(table, 300.0), 0.8 * 0.5);
  EXPECT_DOUBLE_EQ(reflectivity_at(table, 500.0), 0.9 * 0.5);
}

// The photons of a spectrum reproduce its mean wavelength: for Cherenkov
// light, p ~ 1/lambda^2 between a and b, the mean is ln(b/a) / (1/a - 1/b),
// 600 ln 2 nm between 300 and 600 nm; for a table, linear between its rows,
// the mean of its trapezoids.
TEST(DesignLight, SpectraSampleTheirMeanWavelength) {
  const auto mean_of = [](const Spectrum& spectrum, std::uint64_t n) {
    double sum = 0.0;
    for (std::uint64_t i = 0; i < n; ++i) sum += spectrum_wavelength(spectrum, spectrum_share(i));
    return sum / static_cast<double>(n);
  };
  const Spectrum cherenkov = *cherenkov_spectrum(300.0, 600.0);
  const double expected = std::log(600.0 / 300.0) / (1.0 / 300.0 - 1.0 / 600.0);
  EXPECT_NEAR(expected, 600.0 * std::log(2.0), 1e-9);
  EXPECT_NEAR(mean_of(cherenkov, 100000), expected, 1e-4 * expected);
  // A triangle rising from 0 at 300 nm to its top at 400 nm and falling to 0
  // at 600 nm: its mean is the mean of its corners, 433.33 nm.
  const auto table = parse_csv_table("wavelength_nm,intensity\n300,0\n400,2\n600,0\n", "t.csv",
                                     {"wavelength_nm", "intensity"});
  const auto triangle = spectrum_of_table(std::get<CsvTable>(table), "t.csv");
  EXPECT_NEAR(mean_of(std::get<Spectrum>(triangle), 100000), 1300.0 / 3.0, 1e-4 * 1300.0 / 3.0);
  // Every sample lies within the spectrum, its ends included.
  for (std::uint64_t i = 0; i < 1000; ++i) {
    const double w = spectrum_wavelength(std::get<Spectrum>(triangle), spectrum_share(i));
    EXPECT_GE(w, 300.0);
    EXPECT_LE(w, 600.0);
  }
}

// Spectrum files: what a refusal says, with its file and line.
TEST(DesignLight, SpectrumFilesAreChecked) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "s.csv:1: the first line must be the header wavelength_nm,intensity"},
      {"wavelength,intensity\n300,1\n", "s.csv:1: the first line must be the header wavelength_nm,intensity"},
      {"wavelength_nm,intensity\n", "s.csv:2: the table has no rows"},
      {"wavelength_nm,intensity\n300,1\n", "s.csv:2: the spectrum holds no light: it needs two rows or more and some "
                                            "intensity between them"},
      {"wavelength_nm,intensity\n300,0\n400,0\n", "s.csv:3: the spectrum holds no light: it needs two rows or more "
                                                  "and some intensity between them"},
      {"wavelength_nm,intensity\n300,1\n400,-1\n", "s.csv:3: an intensity must not be negative"},
      {"wavelength_nm,intensity\n400,1\n300,1\n", "s.csv:3: the wavelengths must increase from row to row"},
      {"wavelength_nm,intensity\n300,1\n400,x\n", "s.csv:3: bad intensity 'x'"},
      {"wavelength_nm,intensity\n300,1\n400\n", "s.csv:3: expected 2 fields"},
      {"wavelength_nm,intensity\n300,1\n400,1,2\n", "s.csv:3: bad intensity '1,2'"},
      {"wavelength_nm,intensity\n300,1\n400,inf\n", "s.csv:3: bad intensity 'inf'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto table = parse_csv_table(c.text, "s.csv", {"wavelength_nm", "intensity"});
    std::string message;
    if (const auto* error = std::get_if<CsvError>(&table)) {
      message = error->message;
    } else {
      const auto spectrum = spectrum_of_table(std::get<CsvTable>(table), "s.csv");
      if (const auto* refused = std::get_if<CsvError>(&spectrum)) message = refused->message;
    }
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace
}  // namespace raylume
