// The name lookup accepts exactly the listed texts, each for its own design.
#include <array>

#include "prescription/telescopes.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

struct Name {
  std::string_view text;
  std::string_view design;
};
// Each short name is listed in upper and lower case beside the full design name, which also maps
// to itself; any other text, mixed case such as "Lst" included, must find nothing.
constexpr std::array<Name, 12> kNames = {{{"LST", "LSTN-design"},       {"lst", "LSTN-design"},
                                          {"LSTN-design", "LSTN-design"}, {"MST", "MSTx-NectarCam"},
                                          {"mst", "MSTx-NectarCam"},    {"MSTx-NectarCam", "MSTx-NectarCam"},
                                          {"SST", "SSTS-design"},       {"sst", "SSTS-design"},
                                          {"SSTS-design", "SSTS-design"}, {"SCT", "SCTS-design"},
                                          {"sct", "SCTS-design"},       {"SCTS-design", "SCTS-design"}}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = raylume::fuzz::as_text(data, size);
  const auto found = raylume::find_prescription(text);
  for (const Name& name : kNames) {
    // A listed text must find its own design; returning here keeps the final check, which demands
    // no match, from running on it.
    if (text == name.text) {
      RAYLUME_FUZZ_CHECK(found && found->design_name == name.design);
      return 0;
    }
  }
  // Every other input, the empty one and texts with extra bytes included, must be refused.
  RAYLUME_FUZZ_CHECK(!found);
  return 0;
}
