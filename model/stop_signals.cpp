#include "model/stop_signals.h"

#include <csignal>

namespace raylume {
namespace {

// A signal handler can only talk to the program through a variable of this
// type with static storage; it is the one piece of global state of a run.
volatile std::sig_atomic_t g_stop_signal = 0;

extern "C" void record_stop_signal(int signal) {
  if (g_stop_signal == 0) g_stop_signal = signal;
}

}  // namespace

void catch_stop_signals() {
  std::signal(SIGINT, record_stop_signal);
  std::signal(SIGTERM, record_stop_signal);
#ifdef SIGHUP
  std::signal(SIGHUP, record_stop_signal);
#endif
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int stop_signal() { return g_stop_signal; }

}  // namespace raylume
