#pragma once

namespace raylume {

// SIGINT, SIGTERM and SIGHUP stop a run between two rows: the handler only
// records the signal, and the run loop looks at it, so that the run can remove
// its partial file and end with 128 + the signal's number. SIGXFSZ is ignored,
// so that a file-size limit shows as a failed write rather than a kill.
void catch_stop_signals();

// The signal that asked the run to stop, or 0 while none has.
int stop_signal();

}  // namespace raylume
