#include "model/stop_signals.h"

#include <atomic>
#include <csignal>

#if defined(__unix__)
#include <pthread.h>
#endif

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

constexpr int kStopSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
};

#if defined(__unix__)
sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}
#endif

}  // namespace

void catch_stop_signals() {
#if defined(__unix__)
  struct sigaction action {};
  action.sa_handler = record_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked open or write returns
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
#else
  for (const int signal : kStopSignals) std::signal(signal, record_stop_signal);
#endif
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int stop_signal() { return g_stop_signal.load(std::memory_order_relaxed); }

StopSignalsHeld::StopSignalsHeld() {
#if defined(__unix__)
  const sigset_t set = stop_signal_set();
  held_ = pthread_sigmask(SIG_BLOCK, &set, &previous_) == 0;
#endif
}

StopSignalsHeld::~StopSignalsHeld() {
#if defined(__unix__)
  if (!held_) return;
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
#endif
}

}  // namespace raylume
