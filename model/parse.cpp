#include "model/parse.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace raylume {

std::optional<std::uint64_t> parse_photon_count(std::string_view text) {
  // Leading zeros are skipped first so that they never count against the
  // digit limit of the conversion and a text of zeros alone is no count.
  const std::size_t first_significant = text.find_first_not_of('0');
  if (first_significant == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(first_significant);
  if (digits.front() < '0' || digits.front() > '9') return std::nullopt;

  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count, 10);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return count;
}

std::optional<double> parse_real_option(std::string_view text) {
  std::istringstream stream{std::string(text)};
  stream.imbue(std::locale::classic());
  stream.unsetf(std::ios::skipws);
  double value = 0.0;
  stream >> value;
  // Accepted only when the number ran to the end of the text: end-of-input
  // alone, neither failed nor bad.
  const auto state = stream.rdstate() & (std::ios::badbit | std::ios::failbit | std::ios::eofbit);
  if (state != std::ios::eofbit || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace raylume
