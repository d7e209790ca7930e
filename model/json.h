#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace raylume {

// The words a JSON document is written in: each function returns the JSON
// text of one value, and json_object lays members out one to a line, nested
// objects indented, so that the document reads as well as it parses.

// A real exactly, as %.17g prints it (format_real): it reads back as the same
// double. The callers pass finite values only; JSON has no inf or nan.
std::string json_number(double value);
std::string json_number(std::uint64_t value);

// A string: well_formed_text (control characters and bytes that are not
// UTF-8 as \xNN), with " and \ escaped.
std::string json_string(std::string_view text);

std::string json_bool(bool value);
inline constexpr std::string_view kJsonNull = "null";

// An array of reals on one line.
std::string json_array(std::span<const double> values);

struct JsonMember {
  std::string_view key;
  std::string value;  // JSON text
};

std::string json_object(const std::vector<JsonMember>& members);

// Paths per status word: detected always, every other status that occurred.
std::string json_status_counts(const StatusCounts& counts);

}  // namespace raylume
