"""The sweep's progress: one line on a terminal, redrawn in place, saying
which runs are done, running and waiting (and on Slurm, the job's state).
Nothing of it goes to a file, a pipe or a standard error that is not a
terminal; --quiet turns it off."""

import os
import time

# Redrawn at most this often: a terminal over a slow link keeps up.
REDRAW_S = 0.25
# Back to the line's start, and the line cleared.
CLEAR = "\r\x1b[K"


def wanted(quiet, fd=2):
    """Whether to show progress: on a terminal that understands CLEAR, unless
    quiet."""
    try:
        return not quiet and os.isatty(fd) and os.environ.get("TERM", "") != "dumb"
    except OSError:
        return False


class Progress:
    """The line, on the terminal fd. Every text is cut to the terminal's
    width, so that it never wraps and can always be redrawn in place."""

    def __init__(self, shown, fd=2):
        self.shown = shown
        self.fd = fd
        self.text = None
        self.last = 0.0

    def show(self, text):
        if not self.shown or text == self.text or time.monotonic() - self.last < REDRAW_S:
            return
        try:
            width = os.get_terminal_size(self.fd).columns
        except OSError:
            width = 0
        width = width or 80  # a terminal that does not say its size
        self._write(CLEAR + text[:max(width - 1, 1)])
        self.text, self.last = text, time.monotonic()

    def clear(self):
        if self.shown and self.text is not None:
            self._write(CLEAR)
            self.text = None

    def _write(self, text):
        try:
            os.write(self.fd, text.encode("utf-8", errors="replace"))
        except OSError:
            self.shown = False  # the terminal went away: the sweep goes on without it


def run_label(run):
    """A run as the line names it: its angle, or its focal-plane height."""
    if run.focal_plane_z_m is not None:
        return f"{run.focal_plane_z_m:.10g} m"
    return f"{run.angle:g}°"


def names(labels, most=4):
    shown = ", ".join(labels[:most])
    return shown + (f" and {len(labels) - most} more" if len(labels) > most else "")


def local_text(runs, done, running):
    """'3 of 9 angles done · running 0.75°, 1° · 4 waiting'; running maps a
    run's index to the planes its best-focus search has measured."""
    noun = "focal planes" if runs and runs[0].focal_plane_z_m is not None else "angles"
    waiting = len(runs) - len(done) - len(running)
    labels = [run_label(run) + (f" (focus: {running[run.index]} planes)" if running[run.index] > 1 else "")
              for run in runs if run.index in running]
    parts = [f"{len(done)} of {len(runs)} {noun} done"]
    if labels:
        parts.append("running " + names(labels))
    if waiting:
        parts.append(f"{waiting} waiting")
    return " · ".join(parts)


def slurm_text(job_id, runs, states):
    """'Slurm job 42: 1 of 4 angles done · running 0°, 0.5° · 1 pending';
    states maps a task's index to its Slurm state (RUNNING, PENDING, ...)
    while it is in the queue; a task that left it is done."""
    noun = "focal planes" if runs and runs[0].focal_plane_z_m is not None else "angles"
    done = sum(1 for run in runs if run.index not in states)
    running = [run_label(run) for run in runs if states.get(run.index) == "RUNNING"]
    parts = [f"Slurm job {job_id}: {done} of {len(runs)} {noun} done"]
    if running:
        parts.append("running " + names(running))
    others = {}
    for state in states.values():
        if state != "RUNNING":
            others[state.lower()] = others.get(state.lower(), 0) + 1
    parts += [f"{count} {state}" for state, count in sorted(others.items())]
    return " · ".join(parts)
