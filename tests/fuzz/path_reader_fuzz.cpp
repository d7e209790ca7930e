// The path-file reader on arbitrary bytes: it never crashes or holds a line
// without bound, every refusal names the line at fault, and every row it
// accepts holds reals that print back to exactly the text that reads as them.
// Whatever it accepts is measured: the measures are finite or refused as
// unmeasurable, and the JSON holds no inf or nan.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/path_file.h"
#include "analysis/psf_json.h"
#include "analysis/psf_measures.h"
#include "analysis/psf_run.h"
#include "model/real_format.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool reads_back(double value) {
  char text[raylume::kMaxRealChars];
  char* end = raylume::format_real(text, value);
  double again = 0.0;
  const auto result = std::from_chars(text, end, again);
  return result.ec == std::errc{} && result.ptr == end && std::memcmp(&again, &value, sizeof value) == 0;
}

bool names_a_line(const std::string& message) {
  // "F:LINE: ..." for a row or the header; a weight sum refers to the whole file.
  if (message.rfind("F: ", 0) == 0) return true;
  if (message.rfind("F:", 0) != 0) return false;
  const std::size_t colon = message.find(':', 2);
  if (colon == std::string::npos || colon == 2) return false;
  for (std::size_t i = 2; i < colon; ++i) {
    if (message[i] < '0' || message[i] > '9') return false;
  }
  return message[2] != '0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Half the inputs get the header in front, so that rows are reached.
  std::string text;
  if (size > 0 && data[0] % 2 == 0) text = raylume::kPathHeader;
  text.append(reinterpret_cast<const char*>(data), size);
  std::FILE* stream = fmemopen(text.data(), text.size(), "rb");
  if (stream == nullptr) return 0;
  raylume::PathFileReader reader = raylume::path_reader_of(stream);
  raylume::PsfTally tally;
  const auto failure = raylume::tally_path_file(reader, "F", tally);
  RAYLUME_FUZZ_CHECK(reader.long_line.size() <= raylume::kMaxRowBytes);
  if (failure) {
    RAYLUME_FUZZ_CHECK(failure->kind == raylume::PathReadFailure::Kind::invalid);
    RAYLUME_FUZZ_CHECK(names_a_line(failure->message));
    RAYLUME_FUZZ_CHECK(raylume::fuzz::is_printable(failure->message));
  }
  for (const raylume::PathRow& row : tally.sample) {
    for (const double value : {row.path.wavelength_nm, row.emission_time_ns, row.source_weight, row.throughput,
                               row.path.path_length_m}) {
      RAYLUME_FUZZ_CHECK(reads_back(value));
    }
    for (const raylume::Vec3& p : row.path.points) {
      RAYLUME_FUZZ_CHECK(reads_back(p.x) && reads_back(p.y) && reads_back(p.z));
    }
  }
  if (failure) return 0;
  raylume::PsfSettings settings;
  settings.focal_length_m = 28.0;
  settings.beam_area_m2 = 415.5;
  settings.pixel_grid = raylume::PixelGrid{raylume::PixelShape::hexagon, 0.05};
  const raylume::PsfMeasures measures = raylume::measure_psf(tally, settings);
  if (raylume::unmeasurable(measures)) return 0;
  if (measures.collected_fraction) {
    RAYLUME_FUZZ_CHECK(*measures.collected_fraction >= 0.0 && *measures.collected_fraction <= 1.0);
  }
  if (measures.incidence) {
    RAYLUME_FUZZ_CHECK(measures.incidence->mean_deg >= 0.0 && measures.incidence->max_deg <= 90.0);
  }
  const std::string json = raylume::psf_json("F", tally, measures);
  RAYLUME_FUZZ_CHECK(json.find("inf") == std::string::npos && json.find("nan") == std::string::npos);
  return 0;
}
