/*
 * Builds JSON text one value at a time: each function returns the text of a single value, and
 * json_object joins members into an object whose nested objects get two more spaces of indent.
 * Strings pass through well_formed_text before quotes and backslashes are escaped. Reals go
 * through format_real, so they read back as the same double. json_status_counts turns a
 * StatusCounts into such an object.
 */
#include "model/json.h"

#include "model/well_formed_text.h"
#include "model/real_format.h"

namespace raylume {

std::string json_number(double value) {
  char text[kRealScratchBytes];
  // format_real returns the end of what it wrote, so the string runs from the scratch's start to
  // that end.
  return {text, format_real(text, value)};
}

std::string json_number(std::uint64_t value) { return std::to_string(value); }

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : well_formed_text(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string json_bool(bool value) { return value ? "true" : "false"; }

std::string json_array(std::span<const double> values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += json_number(values[i]);
  }
  out += ']';
  return out;
}

std::string json_object(const std::vector<JsonMember>& members) {
  // An empty object stays on one line as {} instead of two brace lines.
  if (members.empty()) return "{}";
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out += "  ";
    out += json_string(members[i].key);
    out += ": ";
    // A nested object's lines move in with it; no string holds a raw line
    // feed, so every one in the value is the nested layout's.
    for (const char c : members[i].value) {
      out += c;
      if (c == '\n') out += "  ";
    }
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  out += '}';
  return out;
}

std::string json_status_counts(const StatusCounts& counts) {
  std::vector<JsonMember> members;
  for (std::size_t code = 0; code < kStatusCount; ++code) {
    const auto status = static_cast<PathStatus>(code);
    // A status for which is_detected holds is listed even at zero. Other statuses appear in code
    // order only when counted, and unknown comes last.
    if (is_detected(status) || counts.by_status[code] > 0) {
      members.push_back({status_word(status), json_number(counts.by_status[code])});
    }
  }
  if (counts.unknown > 0) members.push_back({"unknown", json_number(counts.unknown)});
  return json_object(members);
}

}  // namespace raylume
