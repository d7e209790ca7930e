#pragma once

#include <cstdint>
#include <string>

namespace raylume {

// Longest text format_real writes: "-", 17 digits, ".", "e-308".
inline constexpr int kMaxRealChars = 24;

// Room format_real needs at out: it writes in fixed-size pieces, and may
// touch bytes past the end of its text (never past this many).
inline constexpr int kRealScratchBytes = 40;

// Writes value exactly as printf's %.17g prints it in the C locale, and
// returns the end of the text (no terminating character). Correctly
// rounded, ties to even, "-0" for negative zero; exponent form below 1e-4 and
// from 1e17 on.
char* format_real(char* out, double value);

// How format_real reached its digits; the exactness checks count these.
enum class RealFormatRoute : std::uint8_t { direct, fallback };

// format_real that also reports whether the rare fallback to the standard
// library was taken (a rounding decision the 128-bit power could not make).
char* format_real_traced(char* out, double value, RealFormatRoute& route);

// The shortest text that reads back as the same double (2.1205, not
// 2.1204999999999998; "inf" and "nan" for those): for messages and texts a
// person reads, never for the path file.
std::string shortest_real_text(double value);

}  // namespace raylume
