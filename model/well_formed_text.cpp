/*
 * Makes arbitrary bytes safe for a text document. It keeps printable ASCII and well-formed UTF-8
 * characters as they are, and writes each other byte as a backslash, x and two lowercase hex
 * digits. For a lead byte, utf8_length decodes the whole sequence and accepts it only if it is
 * complete, not overlong, and not a surrogate, above U+10FFFF, U+FFFE or U+FFFF.
 */
#include "model/well_formed_text.h"

#include <cstdint>

namespace raylume {
namespace {

// The length of the well-formed UTF-8 character that begins text[at], or 0.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t code = 0;
  std::uint32_t smallest = 0;  // below it, the sequence is overlong
  // Leads 0xc0 and 0xc1 can only start overlong forms, and leads above 0xf4 only code points
  // beyond U+10FFFF, so they fall to the rejecting branch.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code = lead & 0x1fu, smallest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code = lead & 0x0fu, smallest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code = lead & 0x07u, smallest = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused.
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0u) != 0x80u) return 0;
    code = (code << 6) | (byte(at + i) & 0x3fu);
  }
  const bool surrogate = code >= 0xd800 && code <= 0xdfff;
  const bool not_a_character = code == 0xfffe || code == 0xffff;
  // E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to 0xd800, a
  // surrogate. Both give 0.
  if (code < smallest || code > 0x10ffff || surrogate || not_a_character) return 0;
  return length;
}

}  // namespace

std::string well_formed_text(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7f) {
      out += text[at++];
      continue;
    }
    // Bytes below 0x80 that are not printable (controls and 0x7f) skip decoding and are escaped.
    if (const std::size_t length = byte >= 0x80 ? utf8_length(text, at) : 0; length > 0) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    // Only the first byte of a rejected sequence is escaped; the scan restarts at the next byte.
    // For example, 0xff becomes \xff and a newline becomes \x0a.
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
    ++at;
  }
  return out;
}

}  // namespace raylume
