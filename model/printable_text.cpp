/*
 * Rewrites text for display, escaping control bytes as \xNN and cutting quoted fields to a fixed
 * length.
 */
#include "model/printable_text.h"

namespace raylume {

std::string printable(std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Each control byte becomes two hex digits, high nibble first: 0x0a gives '0' and 'a', so
    // \x0a.
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string out(1, '\'');
  // The cut at 40 bytes comes before escaping, so the quoted text can be longer than 40
  // characters.
  out.append(printable(text.substr(0, kShown)));
  out.append(text.size() > kShown ? "...'" : "'");
  return out;
}

}  // namespace raylume
