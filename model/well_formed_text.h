#pragma once

#include <string>
#include <string_view>

namespace raylume {

// The text as any document can hold it: control characters (bytes below 0x20,
// and 0x7f) and every byte that is not part of a well-formed UTF-8 character
// (a stray continuation byte, a truncated or overlong sequence, a surrogate,
// a code point beyond U+10FFFF, and U+FFFE and U+FFFF, which XML refuses) are
// written as \xNN; everything else is kept. A file name or a title given in
// another encoding thus still makes a well-formed SVG or JSON document, and
// its odd bytes can be read back from the text.
std::string well_formed_text(std::string_view text);

}  // namespace raylume
