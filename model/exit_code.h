#pragma once

namespace raylume {

// How a program ends. A run stopped by a signal ends with 128 + its number,
// which the enumeration holds as well (exit_code_for_signal).
enum class ExitCode : int {
  complete = 0,     // every row written, the summary printed
  failure = 1,      // a file that cannot be written, photons that cannot be made, memory too short
  usage_error = 2,  // the usage text; also an unknown telescope
};

constexpr ExitCode exit_code_for_signal(int signal) { return static_cast<ExitCode>(128 + signal); }

constexpr int as_int(ExitCode code) { return static_cast<int>(code); }

}  // namespace raylume
