/*
 * Tests the one-photon prescription trace on the four built-in designs. Quoted cases pin every
 * point and length exactly, and further cases cover a spot off the SST's focal disc, bad input,
 * horizontal rays and a direction's scale. Each test builds its photons with photon_at, traces
 * them with trace_prescription_photon and compares the returned PhotonPath field by field. A final
 * test checks that the LST's paraboloid focuses a whole on-axis beam to one point.
 */
#include "prescription/prescription_trace.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "model/sampling.h"
#include "tests/test_support.h"

namespace raylume {
namespace {

using namespace raylume::testing;

// The designs are picked by index into kPrescriptions, so reordering that table changes what every
// test here checks.
const TelescopePrescription& kLst = kPrescriptions[0];
const TelescopePrescription& kMst = kPrescriptions[1];
const TelescopePrescription& kSst = kPrescriptions[2];
const TelescopePrescription& kSct = kPrescriptions[3];

// Quoted exactly: every point and length as the path file prints it.
struct TraceCase {
  const char* name;
  const TelescopePrescription* design;
  Vec3 origin;
  PathStatus status;
  std::vector<Vec3> points;  // after the origin
  // Compared with EXPECT_EQ, so it must match to the last bit.
  double length;
};

TEST(PrescriptionTrace, QuotedPaths) {
  const TraceCase cases[] = {
      {"LST off axis", &kLst, {1, 0, 60}, PathStatus::detected,
       {{1, 0, 0.008928571428569398}, {2.220446049250313e-16, 0, 28}}, 88.0},
      {"LST on axis", &kLst, {0, 0, 60}, PathStatus::detected, {{0, 0, 0}, {0, 0, 28}}, 88.0},
      {"MST on axis", &kMst, {0, 0, 60}, PathStatus::detected, {{0, 0, 0}, {0, 0, 16}}, 76.0},
      {"MST off axis", &kMst, {1, 0, 60}, PathStatus::detected,
       {{1, 0, 0.015628816561047643}, {-0.0004893562915395666, 0, 15.999999999999998}}, 76.0000229367085},
      {"SST on axis", &kSst, {0, 0, 60}, PathStatus::detected,
       {{0, 0, 0}, {0, 0, 3.1083999999999996}, {0, 0, 2.5888}}, 63.628},
      {"SCT off axis", &kSct, {1, 0, 60}, PathStatus::detected,
       {{1, 0, 0.01984959254252061},
        {0.33592037648096706, 0, 8.387877083211519},
        {0.37556446619909034, 0, 6.517368621}},
       70.24541546967362},
      {"LST beyond the rim", &kLst, {20, 0, 60}, PathStatus::missed_primary, {}, 0.0},
  };
  // Every case traces photon id 5 and expects that id and 400 nm back on the path.
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const PhotonPath path = trace_prescription_photon(photon_at(c.origin), 5, *c.design);
    EXPECT_EQ(path.photon_id, 5u);
    EXPECT_EQ(path.wavelength_nm, 400.0);
    EXPECT_EQ(status_word(path.status), status_word(c.status));
    // ASSERT, so a path with a different point count stops before the loops below index points
    // that are not quoted.
    ASSERT_EQ(path.point_count, c.points.size() + 1);
    testing::expect_exact(path.points[0], c.origin);
    for (std::size_t k = 0; k < c.points.size(); ++k) testing::expect_exact(path.points[k + 1], c.points[k]);
    // Slots past the path's end must hold exact zeros: the LST's three points leave slot 3 zeroed.
    for (std::size_t k = c.points.size() + 1; k < 4; ++k) testing::expect_exact(path.points[k], {});
    // On axis the LST path is 60 m down to the vertex plus 28 m up to the focus, 88 m.
    EXPECT_EQ(path.path_length_m, c.length);
  }
}

// An SST photon at x = 2 m reaches the focal plane at x ≈ 0.907 m, off the disc: it is
// missed_screen but keeps all four points and its length.
TEST(PrescriptionTrace, SstFocalPointOutsideTheDisc) {
  const PhotonPath path = trace_prescription_photon(photon_at({2, 0, 60}), 0, kSst);
  EXPECT_EQ(path.status, PathStatus::missed_screen);
  EXPECT_EQ(path.point_count, 4);
  testing::expect_exact(path.points[3], {0.9074126905358475, 0, 2.5888});
  EXPECT_EQ(path.path_length_m, 63.7041231969769);
}

TEST(PrescriptionTrace, BadInputAndHorizontalRays) {
  // A copy of the LST with only its name emptied, so its invalid_input comes from the name alone.
  TelescopePrescription nameless = kLst;
  nameless.design_name = "";
  struct Case {
    const char* name;
    SourcePhoton photon;
    const TelescopePrescription* design;
    PathStatus status;
  };
  const Case cases[] = {{"zero direction", photon_at({0, 0, 60}, {0, 0, 0}), &kLst, PathStatus::invalid_input},
                        {"infinite origin", photon_at({0, kInf, 60}), &kSst, PathStatus::invalid_input},
                        {"NaN origin", photon_at({kNaN, 0, 60}), &kMst, PathStatus::invalid_input},
                        {"invalid prescription", photon_at({1, 0, 60}), &nameless, PathStatus::invalid_input},
                        {"horizontal, LST", photon_at({0, 0, 1}, {1, 0, 0}), &kLst, PathStatus::missed_primary},
                        {"horizontal, SST", photon_at({0, 0, 1}, {1, 0, 0}), &kSst, PathStatus::missed_primary},
                        {"horizontal, SCT", photon_at({0, 0, 1}, {1, 0, 0}), &kSct, PathStatus::missed_primary}};
  // Every refused or horizontal case ends at its origin: one point and zero length.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PhotonPath path = trace_prescription_photon(c.photon, 0, *c.design);
    EXPECT_EQ(path.status, c.status);
    EXPECT_EQ(path.point_count, 1);
    EXPECT_EQ(path.path_length_m, 0.0);
  }
}

// Doubling the direction's length must leave status, points and length identical, bit for bit, on
// every design.
TEST(PrescriptionTrace, DirectionLengthDoesNotMatter) {
  for (const TelescopePrescription& design : kPrescriptions) {
    SCOPED_TRACE(design.design_name);
    const PhotonPath unit = trace_prescription_photon(photon_at({1, 0.5, 60}, {0, 0, -1}), 0, design);
    const PhotonPath doubled = trace_prescription_photon(photon_at({1, 0.5, 60}, {0, 0, -2}), 0, design);
    EXPECT_EQ(unit.status, doubled.status);
    EXPECT_EQ(unit.point_count, doubled.point_count);
    EXPECT_EQ(unit.path_length_m, doubled.path_length_m);
    for (int k = 0; k < 4; ++k) testing::expect_exact(unit.points[k], doubled.points[k]);
  }
}

// A paraboloid brings every ray parallel to its axis to its focus: each one of
// the on-axis beam over the whole LST aperture is detected at the axis point
// of the focal plane, to the rounding of the arithmetic.
TEST(PrescriptionTrace, EveryOnAxisRayOfTheParaboloidLandsOnTheFocus) {
  // 2000 photons parallel to the axis from 60 m, spread over the whole outer radius of the LST
  // primary.
  const auto photons = generate_parallel_beam(2000, {0.0, 0.0, 60.0, 400.0}, kLst.primary.outer_radius_m);
  ASSERT_EQ(photons.size(), 2000u);
  for (const SourcePhoton& photon : photons) {
    const PhotonPath path = trace_prescription_photon(photon, photon.photon_id, kLst);
    ASSERT_EQ(path.status, PathStatus::detected);
    // Point 2 is the focal-plane hit: origin, primary, then focus.
    const Vec3& focus = path.points[2];
    EXPECT_NEAR(focus.x, 0.0, 1e-12);
    EXPECT_NEAR(focus.y, 0.0, 1e-12);
    // The height is checked exactly; only x and y get a 1e-12 allowance for rounding.
    EXPECT_EQ(focus.z, kLst.focal_plane_z_m);
  }
}

}  // namespace
}  // namespace raylume
