#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>

#include "model/exit_code.h"

namespace raylume {

inline constexpr const char* kNoMemoryMessage = "Not enough memory for this run\n";

// When memory is so short that even the exception reporting it cannot be
// made, the runtime ends the program through std::terminate with no active
// exception. That, or an uncaught bad_alloc, is a lack of memory: say so and
// end with exit code 1 instead of an abort. Anything else still aborts.
[[noreturn]] inline void end_for_lack_of_memory() {
  bool lack_of_memory = true;
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
    } catch (...) {
      lack_of_memory = false;
    }
  }
  if (!lack_of_memory) std::abort();
  std::fputs(kNoMemoryMessage, stderr);
  std::_Exit(1);
}

// The body of a program's main, which returns its exit code: any allocation
// that fails, wherever it is, ends the run with one line and exit code 1
// instead of an abort. The run allocates what it needs before it opens its
// output, so nothing partial is left behind.
template <class Body>
int run_main(Body&& body) {
  std::set_terminate(end_for_lack_of_memory);
  try {
    return as_int(body());
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  std::cerr << kNoMemoryMessage;
  return as_int(ExitCode::failure);
}

}  // namespace raylume
