// Any argument list: the reader never fails other than by refusing, and what
// it accepts meets every option's condition.
#include <cmath>

#include "reference/reference_options.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto args = raylume::fuzz::as_arguments(data, size);
  const auto options = raylume::read_reference_command_line(args);
  if (!options) return 0;
  RAYLUME_FUZZ_CHECK(options->photon_count >= 1);
  RAYLUME_FUZZ_CHECK(static_cast<int>(options->source) <= 2);
  RAYLUME_FUZZ_CHECK(std::isfinite(options->field_x_deg) && std::isfinite(options->field_y_deg));
  RAYLUME_FUZZ_CHECK(std::isfinite(options->distance_m) && options->distance_m > 0.0);
  RAYLUME_FUZZ_CHECK(std::isfinite(options->wavelength_nm) && options->wavelength_nm > 0.0);
  RAYLUME_FUZZ_CHECK(std::isfinite(options->divergence_deg) && options->divergence_deg >= 0.0);
  // Every accepted list is made of option names and their values only.
  for (std::size_t i = 0; i < args.size(); ++i) {
    RAYLUME_FUZZ_CHECK(args[i].substr(0, 2) == "--");
    if (args[i] != "--no-structure") ++i;
  }
  return 0;
}
