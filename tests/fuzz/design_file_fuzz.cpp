// The design-file reader on arbitrary text: never a crash; a refusal always
// names the file, a line and a column, in printable characters; an accepted
// design always keeps the prescription's validity rules and a start disc
// above its mirrors.
#include <string>

#include "trace/design_file.h"
#include "prescription/surface.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool names_a_place(const std::string& message) {
  // "F:LINE:COLUMN: ..."
  std::size_t at = 2;
  if (message.rfind("F:", 0) != 0) return false;
  for (int part = 0; part < 2; ++part) {
    const std::size_t colon = message.find(':', at);
    if (colon == std::string::npos || colon == at) return false;
    for (std::size_t i = at; i < colon; ++i) {
      if (message[i] < '0' || message[i] > '9') return false;
    }
    at = colon + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = raylume::read_design_text(raylume::fuzz::as_text(data, size), "F");
  if (const auto* error = std::get_if<raylume::DesignError>(&read)) {
    RAYLUME_FUZZ_CHECK(names_a_place(error->message));
    RAYLUME_FUZZ_CHECK(raylume::fuzz::is_printable(error->message));
    return 0;
  }
  const raylume::Design& design = *std::get<std::unique_ptr<raylume::Design>>(read);
  RAYLUME_FUZZ_CHECK(raylume::prescription_is_valid(design.prescription));
  RAYLUME_FUZZ_CHECK(design.start_height_m > design.prescription.primary.vertex_z_m);
  RAYLUME_FUZZ_CHECK(design.prescription.design_name == design.name);
  return 0;
}
