/*
 * Runs find_prescription over a table of texts, each paired with the design name it must find or
 * with nothing, so that only the listed spellings are accepted.
 */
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
  // Short names match only in all upper or all lower case, and full design names only exactly; the
  // four-byte text with a trailing NUL shows the whole text is compared, not just the part before
  // the NUL.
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
    // ASSERT ends the test at the first case whose presence is wrong, so *c.design below is only
    // read when the case expects a design.
    ASSERT_EQ(found.has_value(), c.design.has_value());
    if (found) {
      EXPECT_EQ(found->design_name, *c.design);
    }
  }
}

}  // namespace
}  // namespace raylume
