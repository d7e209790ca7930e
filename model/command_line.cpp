/*
 * Stores a parsed value in the field only when parsing and any condition succeed, and otherwise
 * leaves the field unchanged and returns false.
 */
#include "model/command_line.h"

#include "model/parse.h"

namespace raylume {

bool store_count(std::uint64_t& field, std::string_view text) {
  const auto count = parse_photon_count(text);
  if (!count) return false;
  field = *count;
  return true;
}

bool store_real(double& field, std::string_view text, bool (*condition)(double)) {
  const auto value = parse_real_option(text);
  if (!value || (condition != nullptr && !condition(*value))) return false;
  field = *value;
  return true;
}

}  // namespace raylume
