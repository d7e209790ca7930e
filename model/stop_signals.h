#pragma once

#include <csignal>

namespace raylume {

// SIGINT, SIGTERM and SIGHUP stop a run: the handler only records the signal,
// and the run looks at it between rows, so that it can remove its partial
// file and end with 128 + the signal's number. The handler does not ask the
// system to restart what the signal interrupted: a call that blocks (opening
// a FIFO nobody writes to, writing to a pipe nobody reads) returns and fails,
// and the run ends instead of waiting for ever. SIGXFSZ is ignored, so that a
// file-size limit shows as a failed write rather than a kill.
void catch_stop_signals();

// The signal that asked the run to stop, or 0 while none has.
int stop_signal();

// While one of these lives, the stop signals are held back from the calling
// thread, and from every thread it starts meanwhile (they inherit the mask).
// A run on several threads starts its workers so: every stop signal then
// reaches the one thread that opens and writes the file, which is the one
// that can be blocked there.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  bool held_ = false;
#if defined(__unix__)
  sigset_t previous_{};  // the thread's signal mask before
#endif
};

}  // namespace raylume
