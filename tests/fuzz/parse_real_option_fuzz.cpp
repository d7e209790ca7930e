// The real-value parser against a plain statement of its rules: one whole
// decimal number, optionally signed, with an optional exponent, no white
// space or other characters, and a finite value equal to what strtod reads in
// the C locale. Values that underflow to a subnormal or to zero are left open
// by the rules and stay out of the comparison.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "model/parse.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when text is [+-]? (D+ (. D*)? | . D+) ([eE] [+-]? D+)?
bool is_decimal_number(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

bool has_nonzero_digit_before_exponent(std::string_view text) {
  for (const char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = raylume::fuzz::as_text(data, size);
  const auto parsed = raylume::parse_real_option(text);
  if (!is_decimal_number(text)) {
    RAYLUME_FUZZ_CHECK(!parsed);
    return 0;
  }
  const std::string terminated(text);
  errno = 0;
  const double expected = std::strtod(terminated.c_str(), nullptr);
  const bool underflow = has_nonzero_digit_before_exponent(text) &&
                         (expected == 0.0 || std::fpclassify(expected) == FP_SUBNORMAL);
  if (underflow) return 0;
  if (!std::isfinite(expected)) {
    RAYLUME_FUZZ_CHECK(!parsed);
    return 0;
  }
  RAYLUME_FUZZ_CHECK(parsed);
  RAYLUME_FUZZ_CHECK(*parsed == expected && std::signbit(*parsed) == std::signbit(expected));
  return 0;
}
