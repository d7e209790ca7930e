#include "model/stop_signals.h"

#include <atomic>
#include <csignal>

namespace raylume {
namespace {

// A signal handler can only talk to the program through a lock-free atomic
// (or a volatile sig_atomic_t) with static storage; an atomic also lets every
// thread of raylume_trace read it without a race. It is the one piece of
// global state of a run.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void record_stop_signal(int signal) {
  int none = 0;
  g_stop_signal.compare_exchange_strong(none, signal, std::memory_order_relaxed);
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

int stop_signal() { return g_stop_signal.load(std::memory_order_relaxed); }

}  // namespace raylume
