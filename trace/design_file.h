#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "prescription/obscuration.h"
#include "prescription/telescopes.h"

namespace raylume {

// A telescope read from a design file: its prescription, the obscurations in
// its beam and the height of the beam's start disc. The prescription's name
// views `name`, so the design stays where it was made (it is handed out
// behind a pointer).
struct Design {
  std::string name;
  TelescopePrescription prescription;
  std::vector<Obscuration> obscurations;
  double start_height_m = 60.0;  // as raylume_vadi's beam
};

// Why a design file was refused: "FILE:LINE:COLUMN: what is wrong" for a
// design that breaks a rule (exit code 2), or "Cannot read FILE" (exit 1).
struct DesignError {
  std::string message;
  bool unreadable = false;
};

// Reads and checks a design file. Every key is known, every value present,
// of its type and finite, and the design keeps the prescription's validity
// rules, before anything is traced.
std::variant<std::unique_ptr<Design>, DesignError> read_design_file(const std::string& path);

// The same from text (the fuzzer and the tests), named `path` in messages.
std::variant<std::unique_ptr<Design>, DesignError> read_design_text(std::string_view text, const std::string& path);

// A built-in design as a design file, every real printed so that it reads
// back as the same double.
std::string design_file_text(const TelescopePrescription& prescription);

}  // namespace raylume
