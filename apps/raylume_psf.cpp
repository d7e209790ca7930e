#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "analysis/psf_options.h"
#include "analysis/psf_run.h"
#include "model/program_main.h"

int main(int argc, char** argv) {
  // A file-size limit shows as an output that cannot be written (and is
  // removed), not as a kill that leaves it partial.
  std::signal(SIGXFSZ, SIG_IGN);
  return raylume::run_main([&] {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const raylume::PsfCommand command = raylume::read_psf_command_line(args);
    if (const auto* mistake = std::get_if<raylume::PsfUsageError>(&command)) {
      std::cerr << mistake->message << '\n' << raylume::kPsfUsagePointer;
      return raylume::ExitCode::usage_error;
    }
    if (std::holds_alternative<raylume::PsfUsageText>(command)) {
      std::cout << raylume::kPsfUsage;
      return raylume::ExitCode::usage_error;
    }
    return raylume::run_psf(std::get<raylume::PsfOptions>(command), std::cout, std::cerr);
  });
}
