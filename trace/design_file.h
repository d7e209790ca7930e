#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "trace/design.h"

namespace raylume {

// Why a design file was refused: "FILE:LINE:COLUMN: what is wrong" for a
// design that breaks a rule (exit code 2), or "Cannot read FILE" (exit 1).
struct DesignError {
  std::string message;
  bool unreadable = false;
};

// Reads and checks a design file. Every key is known, every value present,
// of its type and finite, and the design can be traced soundly (its mirrors
// rise or fall steadily, everything lies within reach of the surface search,
// the beam starts above it all), before anything is traced.
std::variant<Design, DesignError> read_design_file(const std::string& path);

// The same from text (the fuzzer and the tests), named `path` in messages.
std::variant<Design, DesignError> read_design_text(std::string_view text, const std::string& path);

// A design as a design file, every real printed so that it reads back as
// the same double, under a comment line saying what it is (by default its
// name).
std::string design_file_text(const Design& design, std::string_view heading = {});

}  // namespace raylume
