/*
 * Runs the tracer once stop signals are caught, reading the arguments after the program name into
 * one of three outcomes. A usage error prints its reason, made printable, and a refused value
 * prints its message; both then print the usage text and return usage_error, and only valid
 * options reach run_trace.
 */
#include <iostream>
#include <string_view>
#include <vector>

#include "model/printable_text.h"
#include "model/program_main.h"
#include "model/stop_signals.h"
#include "trace/trace_options.h"
#include "trace/trace_run.h"

int main(int argc, char** argv) {
  raylume::catch_stop_signals();
  return raylume::run_main([&] {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto command = raylume::read_trace_command_line(args);
    if (const auto* usage = std::get_if<raylume::UsageError>(&command)) {
      std::cerr << raylume::printable(usage->reason) << '\n';
      std::cout << raylume::kTraceUsage;
      return raylume::ExitCode::usage_error;
    }
    if (const auto* refused = std::get_if<raylume::BadValue>(&command)) {
      std::cerr << refused->message << '\n';
      std::cout << raylume::kTraceUsage;
      return raylume::ExitCode::usage_error;
    }
    return raylume::run_trace(std::get<raylume::TraceOptions>(command), std::cout, std::cerr);
  });
}
