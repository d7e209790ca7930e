// Any argument list: the reader never fails other than by refusing, and what
// it accepts meets every option's condition.
#include <cmath>

#include "prescription/vadi_options.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto args = raylume::fuzz::as_arguments(data, size);
  const auto options = raylume::read_vadi_command_line(args);
  if (!options) return 0;
  RAYLUME_FUZZ_CHECK(args.size() % 2 == 0);
  RAYLUME_FUZZ_CHECK(options->photon_count >= 1);
  RAYLUME_FUZZ_CHECK(std::isfinite(options->field_x_deg) && std::isfinite(options->field_y_deg));
  RAYLUME_FUZZ_CHECK(std::isfinite(options->wavelength_nm) && options->wavelength_nm > 0.0);
  return 0;
}
