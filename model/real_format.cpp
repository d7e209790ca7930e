#include "model/real_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace raylume {
namespace {

// 10^k = (high:low + d) * 2^binary_exponent with 0 <= d < 1 and the top bit of
// high set; d is 0 exactly when `exact`.
struct Pow10Significand {
  std::uint64_t high;
  std::uint64_t low;
  int binary_exponent;
  bool exact;
};

#include "model/pow10_table.inc"

// The compiler's 128-bit integer; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t kTenTo16 = 10'000'000'000'000'000ULL;
constexpr std::uint64_t kTenTo17 = 100'000'000'000'000'000ULL;

// "00" to "99": two digits per table look-up.
constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A positive finite double as m * 2^q with the top bit of m set.
struct Binary {
  std::uint64_t m;
  int q;
};

Binary normalized(std::uint64_t bits) {
  const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int q = 0;
  if (biased == 0) {
    q = -1074;  // subnormal: no hidden bit
  } else {
    m |= std::uint64_t{1} << 52;
    q = biased - 1075;
  }
  const int shift = std::countl_zero(m);
  return {m << shift, q - shift};
}

// floor(p * log10(2)) for the binary exponents of doubles; the result may be
// one too high for negative p, which the caller corrects.
int decimal_exponent_estimate(int p) { return (p * 78913) >> 18; }

// The 17 significant digits of x, as an integer N with 10^16 <= N < 10^17, and
// the decimal exponent E with x ~ N * 10^(E - 16).
struct Digits17 {
  std::uint64_t n;
  int exponent;
};

// x * 10^k as its integer part and whether that rounds up. The product of
// the 64-bit significand and the 128-bit power is exact (192 bits); when the
// power itself was rounded down, the true product lies less than 2^64 above
// it, and a fraction within that distance below one half is unsure. A fraction
// of exactly one half is a tie only when the power is exact, and rounds to
// even. The decisions are arithmetic, not branches: half of all values round
// up, at random, which a branch would mispredict half the time.
struct Scaled {
  std::uint64_t integer;
  std::uint64_t round_up;  // 0 or 1
  bool unsure;
};

Scaled scale(const Binary& x, int k) {
  const Pow10Significand& p = kPow10Table[k - kPow10MinExponent];
  const u128 low_product = static_cast<u128>(x.m) * p.low;
  const u128 high_product = static_cast<u128>(x.m) * p.high;
  const auto w0 = static_cast<std::uint64_t>(low_product);
  const u128 middle = (low_product >> 64) + static_cast<std::uint64_t>(high_product);
  const auto w1 = static_cast<std::uint64_t>(middle);
  const auto w2 = static_cast<std::uint64_t>((high_product >> 64) + (middle >> 64));
  // The product is w2:w1:w0 * 2^(q + b); its fraction has `fraction_bits` bits,
  // of which the top `shift` lie in w2. For every double and its k, shift is
  // between 2 and 14.
  const int fraction_bits = -(x.q + p.binary_exponent);
  const int shift = fraction_bits - 128;
  const std::uint64_t integer = w2 >> shift;
  const std::uint64_t fraction_high = w2 & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);

  const auto above_half = static_cast<std::uint64_t>(fraction_high > half);
  const auto at_half = static_cast<std::uint64_t>(fraction_high == half);
  const auto rest_zero = static_cast<std::uint64_t>((w1 | w0) == 0);
  const auto exact = static_cast<std::uint64_t>(p.exact);
  const std::uint64_t tie = at_half & rest_zero & exact;
  const std::uint64_t round_up = above_half | (at_half & (tie ^ 1)) | (tie & integer);
  const std::uint64_t unsure =
      (exact ^ 1) & static_cast<std::uint64_t>(fraction_high == half - 1) & static_cast<std::uint64_t>(w1 == ~std::uint64_t{0});
  return {integer, round_up & 1, unsure != 0};
}

// The decimal exponent of x: the estimate from the binary exponent is the true
// one or one too low, and one comparison with the double nearest the next
// power of ten decides. Where that double is not the power itself, only a
// value at a decade's edge can be misjudged, and digits17 corrects it.
int decimal_exponent(double magnitude, const Binary& x) {
  const int estimate = decimal_exponent_estimate(x.q + 63);
  return estimate + (magnitude >= kPow10Double[estimate + 1 - kPow10DoubleMinExponent] ? 1 : 0);
}

// Nothing when the rounding could not be decided; the caller falls back.
bool digits17(double magnitude, const Binary& x, Digits17& result) {
  int exponent = decimal_exponent(magnitude, x);
  Scaled s = scale(x, 16 - exponent);
  // A scaled value outside [10^16, 10^17) says the exponent was one off.
  // Values at a decade's edge land on the same digits either way, once rounded.
  if (s.integer >= kTenTo17) {
    ++exponent;
    s = scale(x, 16 - exponent);
  } else if (s.integer < kTenTo16) {
    --exponent;
    s = scale(x, 16 - exponent);
  }
  if (s.unsure) return false;
  std::uint64_t n = s.integer + s.round_up;
  if (n == kTenTo17) {  // 9.99...95 and the like carry into the next decade
    n = kTenTo16;
    ++exponent;
  }
  result = {n, exponent};
  return true;
}

// The eight digits of value < 10^8, all at once: the halves, quarters and
// single digits are split by multiply-and-shift in the lanes of one 64-bit
// word (each step exact for its lanes' range), then stored in one move.
void write_8_digits(char* out, std::uint32_t value) {
  const std::uint64_t high4 = value / 10000;
  std::uint64_t lanes = high4 | (static_cast<std::uint64_t>(value - high4 * 10000) << 32);
  const std::uint64_t high2 = ((lanes * 10486) >> 20) & 0x0000007f0000007fULL;  // / 100 in each 32-bit lane
  lanes = high2 | ((lanes - high2 * 100) << 16);
  const std::uint64_t high1 = ((lanes * 103) >> 10) & 0x000f000f000f000fULL;  // / 10 in each 16-bit lane
  lanes = high1 | ((lanes - high1 * 10) << 8);
  lanes |= 0x3030303030303030ULL;
  std::memcpy(out, &lanes, 8);
}

// Digits that are '0' at the end of the eight at `digits`.
int trailing_zero_digits(const char* digits) {
  std::uint64_t word;
  std::memcpy(&word, digits, 8);
  word ^= 0x3030303030303030ULL;  // a '0' becomes a zero byte
  if (word == 0) return 8;
  // The last digit is the highest byte of the little-endian word.
  return std::countl_zero(word) / 8;
}

// The 17 digits of n into digits[0..17), and how many of them are left once
// trailing zeros go.
int write_17_digits(char* digits, std::uint64_t n) {
  const std::uint64_t rest = n % kTenTo16;
  digits[0] = static_cast<char>('0' + n / kTenTo16);
  write_8_digits(digits + 1, static_cast<std::uint32_t>(rest / 100'000'000));
  write_8_digits(digits + 9, static_cast<std::uint32_t>(rest % 100'000'000));
  int zeros = trailing_zero_digits(digits + 9);
  if (zeros == 8) zeros += trailing_zero_digits(digits + 1);
  return zeros == 16 ? 1 : 17 - zeros;
}

// The copies below have fixed sizes (16 bytes is one vector move); what they
// write past the end of the text lies within kRealScratchBytes of the start
// and is overwritten or ignored.
void copy16(char* out, const char* from) { std::memcpy(out, from, 16); }

// %g with precision 17: fixed notation for exponents -4 to 16, else
// d.ddde+XX; trailing zeros and a bare point are already gone. digits holds
// 17 digits and room for 16 more bytes after them.
char* lay_out(char* out, const char* digits, int count, int exponent) {
  if (exponent >= 17 || exponent < -4) {
    out[0] = digits[0];
    out[1] = '.';
    copy16(out + 2, digits + 1);
    out += count == 1 ? 1 : count + 1;
    out[0] = 'e';
    out[1] = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100) {
      out[2] = static_cast<char>('0' + magnitude / 100);
      std::memcpy(out + 3, kDigitPairs + 2 * (magnitude % 100), 2);
      return out + 5;
    }
    std::memcpy(out + 2, kDigitPairs + 2 * magnitude, 2);
    return out + 4;
  }
  if (exponent < 0) {
    std::memcpy(out, "0.000000", 8);
    out += 1 - exponent;  // "0." and -exponent - 1 zeros
    copy16(out, digits);
    out[16] = digits[16];
    return out + count;
  }
  const int whole = exponent + 1;
  copy16(out, digits);
  out[16] = digits[16];
  if (count <= whole) return out + whole;  // an integer: its zeros are among the 17 digits
  out[whole] = '.';
  copy16(out + whole + 1, digits + whole);
  return out + count + 1;
}

// An integer below 10^17 prints as its digits in %.17g.
char* write_integer(char* out, std::uint64_t value) {
  char digits[24];
  char* start = digits + sizeof digits;
  while (value >= 100) {
    start -= 2;
    std::memcpy(start, kDigitPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    start -= 2;
    std::memcpy(start, kDigitPairs + 2 * value, 2);
  } else {
    *--start = static_cast<char>('0' + value);
  }
  const auto length = static_cast<std::size_t>(digits + sizeof digits - start);
  std::memcpy(out, start, length);
  return out + length;
}

char* format_with_library(char* out, double value) {
  return std::to_chars(out, out + kMaxRealChars, value, std::chars_format::general, 17).ptr;
}

}  // namespace

char* format_real_traced(char* out, double value, RealFormatRoute& route) {
  route = RealFormatRoute::direct;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const std::uint64_t magnitude_bits = bits & ~(std::uint64_t{1} << 63);
  if (magnitude_bits >= 0x7ff0000000000000ULL) return format_with_library(out, value);  // inf, nan
  // Half the coordinates are negative, at random: the sign is stored
  // always and kept or not, rather than branched on.
  *out = '-';
  out += negative ? 1 : 0;
  const double magnitude = std::bit_cast<double>(magnitude_bits);
  // Whole numbers are common in rows (0, 1, 400, a start height); below
  // 10^17 they print as their plain digits.
  if (magnitude < 1e17) {
    const auto whole = static_cast<std::uint64_t>(magnitude);
    if (static_cast<double>(whole) == magnitude) return write_integer(out, whole);
  }
  Digits17 d{};
  if (!digits17(magnitude, normalized(magnitude_bits), d)) {
    route = RealFormatRoute::fallback;
    return format_with_library(out, magnitude);
  }
  char digits[17 + 16];
  const int count = write_17_digits(digits, d.n);
  return lay_out(out, digits, count, d.exponent);
}

char* format_real(char* out, double value) {
  RealFormatRoute route;
  return format_real_traced(out, value, route);
}

std::string shortest_real_text(double value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace raylume
