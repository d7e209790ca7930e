#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "trace/design.h"
#include "trace/facet_table.h"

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

// The same from text (the fuzzer and the tests), named `path` in messages;
// a facet table it names is read from `path`'s folder.
std::variant<Design, DesignError> read_design_text(std::string_view text, const std::string& path);

// Where the facet tables of a design come from: given the path of one (the
// name in the design, taken from the design file's folder), its rows.
using FacetTableSource = std::function<FacetTable(const std::string& path)>;

// The same with the tables from `tables` (the fuzzer's, which reads no file).
std::variant<Design, DesignError> read_design_text(std::string_view text, const std::string& path,
                                                   const FacetTableSource& tables);

// A design as a design file, every real printed so that it reads back as
// the same double, under a comment line saying what it is (by default its
// name).
std::string design_file_text(const Design& design, std::string_view heading = {});

}  // namespace raylume
