/*
 * Scans a TOML text once with a small state machine that knows whether it is in structure, a
 * comment, or one of four string kinds. Only characters in structure change the bracket and dot
 * counts. The line and column are advanced alongside each character, so the first character that
 * pushes the depth past the limit can be reported where it stands.
 */
#include "trace/toml_nesting.h"

namespace raylume {
namespace {

enum class Within { structure, comment, basic_string, literal_string, multiline_basic, multiline_literal };

// How many of the same quote start at text[i].
std::size_t quote_run(std::string_view text, std::size_t i) {
  std::size_t n = 0;
  while (i + n < text.size() && text[i + n] == text[i]) ++n;
  return n;
}

}  // namespace

std::optional<TextPlace> find_deep_nesting(std::string_view text, int most) {
  Within within = Within::structure;
  bool escaped = false;  // the last character was a backslash in a basic string
  int brackets = 0;
  int dots = 0;
  TextPlace place;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The place is captured before this character's advance, so the returned place is the
    // offending character itself.
    const TextPlace here = place;
    if (c == '\n') {
      ++place.line;
      place.column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++place.column;
    }
    switch (within) {
      case Within::structure:
        if (c == '#') {
          within = Within::comment;
        } else if (c == '"' || c == '\'') {
          const std::size_t run = quote_run(text, i);
          const bool multiline = run >= 3;
          within = c == '"' ? (multiline ? Within::multiline_basic : Within::basic_string)
                            : (multiline ? Within::multiline_literal : Within::literal_string);
          if (multiline) {
            // Skips the other two quotes of the opening delimiter.
            i += 2;
            place.column += 2;
          } else if (run == 2) {
            ++i;  // an empty string
            ++place.column;
            within = Within::structure;
          }
        } else if (c == '[' || c == '{') {
          ++brackets;
        } else if (c == ']' || c == '}') {
          // A stray closer does not push the count below zero.
          if (brackets > 0) --brackets;
        } else if (c == '.') {
          ++dots;
        } else if (c == '\n' || c == ',' || c == '=') {
          dots = 0;  // a new key or value begins
        }
        // With most = 2, the key a.b.c.d = 1 fails at its third dot; the header [a.b] reaches
        // exactly 2 and passes.
        if (brackets + dots > most) return here;
        break;
      case Within::comment:
        if (c == '\n') {
          within = Within::structure;
          // A newline ends a comment and begins a new key, just as it does in structure.
          dots = 0;
        }
        break;
      case Within::basic_string:
      case Within::multiline_basic:
        // The character after a backslash, including a quote, never closes the string.
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          const std::size_t run = quote_run(text, i);
          // A lone quote inside a multi-line basic string is content, not a delimiter.
          if (within == Within::basic_string || run >= 3) {
            // A closing delimiter, with the quotes a multi-line string may
            // hold just before it.
            const std::size_t taken = (within == Within::basic_string ? 1 : run) - 1;
            i += taken;
            place.column += taken;
            within = Within::structure;
          }
        } else if (c == '\n' && within == Within::basic_string) {
          within = Within::structure;  // unterminated: the parser will say so
          dots = 0;
        }
        break;
      case Within::literal_string:
      case Within::multiline_literal:
        // Literal strings have no escapes, so the first matching quote run closes them.
        if (c == '\'') {
          const std::size_t run = quote_run(text, i);
          if (within == Within::literal_string || run >= 3) {
            const std::size_t taken = (within == Within::literal_string ? 1 : run) - 1;
            i += taken;
            place.column += taken;
            within = Within::structure;
          }
        } else if (c == '\n' && within == Within::literal_string) {
          within = Within::structure;
          dots = 0;
        }
        break;
    }
  }
  return std::nullopt;
}

}  // namespace raylume
