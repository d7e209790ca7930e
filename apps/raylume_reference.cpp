/*
 * Runs the reference tracer: stop signals are caught first, then arguments that
 * read_reference_command_line refuses print the usage text to standard output and return
 * usage_error, and only accepted options reach run_reference.
 */
#include <iostream>
#include <string_view>
#include <vector>

#include "model/program_main.h"
#include "model/stop_signals.h"
#include "reference/reference_options.h"
#include "reference/reference_run.h"

int main(int argc, char** argv) {
  raylume::catch_stop_signals();
  return raylume::run_main([&] {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto options = raylume::read_reference_command_line(args);
    if (!options) {
      std::cout << raylume::kReferenceUsage;
      return raylume::ExitCode::usage_error;
    }
    return raylume::run_reference(*options, std::cout, std::cerr);
  });
}
