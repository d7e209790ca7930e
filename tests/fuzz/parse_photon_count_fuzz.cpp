// The photon-count parser against a plain statement of its rules: a non-empty
// run of decimal digits, not all zeros, whose value is below 2^64.
#include <string>

#include "model/parse.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::optional<std::uint64_t> count_by_rule(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  const std::size_t first = text.find_first_not_of('0');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(first);
  constexpr std::string_view kLargest = "18446744073709551615";
  if (digits.size() > kLargest.size() || (digits.size() == kLargest.size() && digits > kLargest)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = raylume::fuzz::as_text(data, size);
  RAYLUME_FUZZ_CHECK(raylume::parse_photon_count(text) == count_by_rule(text));
  return 0;
}
