#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace raylume::fuzz {

// Stops the fuzzer with the input that broke an invariant.
#define RAYLUME_FUZZ_CHECK(condition) \
  do {                                \
    if (!(condition)) std::abort();   \
  } while (false)

// True when a message holds no control character: what the programs print
// of a file or its name is escaped.
inline bool is_printable(std::string_view message) {
  for (const char c : message) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// True when a message begins "NAME:LINE:" (then a column or the text), with
// a line from 1, for a name that is not empty.
inline bool names_a_line_of(std::string_view message, std::string_view name) {
  if (name.empty() || !message.starts_with(name) || message.substr(name.size()).substr(0, 1) != ":") return false;
  const std::size_t at = name.size() + 1;
  std::size_t end = at;
  while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
  return end > at && message[at] != '0' && end < message.size() && message[end] == ':';
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input split at NUL bytes into command-line arguments.
inline std::vector<std::string_view> as_arguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> args;
  std::string_view rest = as_text(data, size);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    args.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return args;
}

// Reads doubles bit for bit from the input, zero once it runs out, so that
// NaNs, infinities and subnormals all reach the code under test.
struct DoubleReader {
  const std::uint8_t* data;
  std::size_t size;
  double next() {
    double value = 0.0;
    if (size >= sizeof value) {
      std::memcpy(&value, data, sizeof value);
      data += sizeof value;
      size -= sizeof value;
    }
    return value;
  }
  std::uint8_t next_byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

// A photon whose origin and direction are six doubles of the input.
inline SourcePhoton read_photon(DoubleReader& in) {
  SourcePhoton photon;
  photon.origin = {in.next(), in.next(), in.next()};
  photon.direction = {in.next(), in.next(), in.next()};
  return photon;
}

}  // namespace raylume::fuzz
