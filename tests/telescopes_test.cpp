#include "prescription/telescopes.h"

#include <gtest/gtest.h>

#include <string>

namespace raylume {
namespace {

TEST(FindPrescription, AcceptsExactlyTheListedNames) {
  struct Case {
    std::string text;
    std::optional<std::string_view> design;
  };
  const Case cases[] = {
      {"LST", "LSTN-design"},      {"lst", "LSTN-design"},     {"LSTN-design", "LSTN-design"},
      {"MST", "MSTx-NectarCam"},   {"mst", "MSTx-NectarCam"},  {"MSTx-NectarCam", "MSTx-NectarCam"},
      {"SST", "SSTS-design"},      {"sst", "SSTS-design"},     {"SSTS-design", "SSTS-design"},
      {"SCT", "SCTS-design"},      {"sct", "SCTS-design"},     {"SCTS-design", "SCTS-design"},
      {"Lst", std::nullopt},       {"lSt", std::nullopt},      {"lstn-design", std::nullopt},
      {"LST ", std::nullopt},      {" LST", std::nullopt},     {"", std::nullopt},
      {"MSTX-NectarCam", std::nullopt}, {"XYZ", std::nullopt}, {std::string("LST\0", 4), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text '" + c.text + "'");
    const auto found = find_prescription(c.text);
    ASSERT_EQ(found.has_value(), c.design.has_value());
    if (found) {
      EXPECT_EQ(found->design_name, *c.design);
    }
  }
}

TEST(Prescriptions, TableKeepsTheExactDigits) {
  const auto& [lst, mst, sst, sct] = kPrescriptions;
  for (std::size_t k = 0; k < kPrescriptions.size(); ++k) {
    EXPECT_EQ(static_cast<std::size_t>(kPrescriptions[k].telescope), k);
    EXPECT_EQ(kPrescriptions[k].design, k);
    EXPECT_EQ(kPrescriptions[k].model_version, "6.3.0");
  }
  EXPECT_EQ(lst.primary.sag.coefficients[1], 1.0 / 112.0);
  EXPECT_FALSE(lst.primary.sphere_radius_m);
  EXPECT_EQ(mst.primary.sphere_radius_m, 32.0);
  for (const double c : mst.primary.sag.coefficients) EXPECT_EQ(c, 0.0);
  EXPECT_FALSE(sst.primary.sphere_radius_m);
  EXPECT_FALSE(sct.primary.sphere_radius_m);
  EXPECT_FALSE(lst.secondary);
  EXPECT_FALSE(mst.secondary);
  ASSERT_TRUE(sst.secondary);
  ASSERT_TRUE(sct.secondary);
  EXPECT_EQ(sst.secondary->vertex_z_m, 3.1083999999999996);
  EXPECT_LT(sst.primary.vertex_z_m, sst.focal_plane_z_m);
  EXPECT_LT(sst.focal_plane_z_m, sst.secondary->vertex_z_m);
  EXPECT_EQ(sst.primary.sag.coefficients[1], 0.060805099999999994);
  EXPECT_EQ(sst.secondary->sag.coefficients[10], -3.712169999999999e-05);
  EXPECT_EQ(sct.secondary->vertex_z_m, 1.5 * 5.5863);
  EXPECT_EQ(sct.primary.sag.coefficients[12], -0.42695588132999995);
  EXPECT_EQ(sct.secondary->sag.coefficients[11], -47052.846269999995);
  EXPECT_EQ(sct.focal_plane_z_m, 6.517368621);
}

}  // namespace
}  // namespace raylume
