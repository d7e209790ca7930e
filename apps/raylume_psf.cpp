#include <iostream>
#include <string_view>
#include <vector>

#include "analysis/psf_options.h"
#include "analysis/psf_run.h"
#include "model/program_main.h"

int main(int argc, char** argv) {
  return raylume::run_main([&] {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const raylume::PsfCommand command = raylume::read_psf_command_line(args);
    if (const auto* bad = std::get_if<raylume::BadValue>(&command)) {
      std::cerr << bad->message;
      return raylume::ExitCode::failure;
    }
    if (std::holds_alternative<raylume::UsageError>(command)) {
      std::cout << raylume::kPsfUsage;
      return raylume::ExitCode::usage_error;
    }
    return raylume::run_psf(std::get<raylume::PsfOptions>(command), std::cout, std::cerr);
  });
}
