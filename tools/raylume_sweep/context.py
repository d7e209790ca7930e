"""What a run of the sweep owns, and gives back however it ends."""

import dataclasses
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from .errors import Interrupted, Stopped

# How long a stopped child may take to remove its partial file and end.
STOP_WAIT_S = 10
POLL_S = 0.05


@dataclasses.dataclass(frozen=True)
class Finished:
    returncode: int
    out: str
    err: str


class TimedOut(Exception):
    """A child ran past its time and was killed."""


class SweepContext:
    """The child processes a run started, its work folder and the Slurm job it
    submitted. Used as `with SweepContext() as context:`. SIGINT and SIGTERM
    are recorded, never ignored, so that every child starts with their
    default handling; a run that waits looks at them and stops. Leaving the
    context stops every child, cancels the job, and removes the work folder
    unless keep_work_folder is set."""

    def __init__(self):
        self.signum = None  # the first stop signal received
        self.signals = 0  # how many: a second one hurries the clean-up
        self.work_folder = None
        self.keep_work_folder = False
        self.job = None  # an object with cancel(context), such as slurm.SlurmJob
        self._children = set()
        self._stopping = False
        self._lock = threading.Lock()
        self._previous = {}

    def __enter__(self):
        for signum in (signal.SIGINT, signal.SIGTERM):
            self._previous[signum] = signal.signal(signum, self._record)
        return self

    def _record(self, signum, frame):
        self.signals += 1
        if self.signum is None:
            self.signum = signum

    def check_signal(self):
        if self.signum is not None:
            raise Interrupted(self.signum)

    def sleep(self, seconds):
        """Waits, but ends the wait as soon as a stop signal arrives."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.check_signal()
            time.sleep(min(POLL_S, max(0.0, deadline - time.monotonic())))
        self.check_signal()

    def run(self, command, *, timeout=None, capture=False, cleaning_up=False):
        """Runs a child to its end and returns its exit code and what it
        printed (standard output only with capture, else discarded; standard
        error always, through a pipe, so that a message survives a full
        disk). A stop signal stops the child and raises Interrupted, a child
        past its timeout is killed and raises TimedOut. While cleaning up,
        the first signal is known already; only a further one interrupts."""
        signals_before = self.signals
        with self._lock:
            if not cleaning_up:
                if self._stopping:
                    raise Stopped()
                self.check_signal()
            child = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
            self._children.add(child)
        deadline = None if timeout is None else time.monotonic() + timeout
        try:
            while True:
                try:
                    out, err = child.communicate(timeout=POLL_S)
                    break
                except subprocess.TimeoutExpired:
                    pass
                if cleaning_up and self.signals > signals_before:
                    self._end(child)
                    raise Interrupted(self.signum)
                if not cleaning_up and self.signum is not None:
                    self._end(child)
                    raise Interrupted(self.signum)
                if deadline is not None and time.monotonic() > deadline:
                    child.kill()
                    child.communicate()
                    raise TimedOut()
        finally:
            with self._lock:
                self._children.discard(child)
        return Finished(child.returncode, (out or b"").decode(errors="replace"), err.decode(errors="replace"))

    @staticmethod
    def _end(child):
        """Stops a child as a signal stops a tracer (which then removes its
        partial file) and waits for it; kills one that does not end."""
        if child.poll() is None:
            child.terminate()
        try:
            child.communicate(timeout=STOP_WAIT_S)
        except subprocess.TimeoutExpired:
            child.kill()
            child.communicate()

    def stop_children(self):
        """Starts no more children and stops every one still running."""
        with self._lock:
            self._stopping = True
            children = list(self._children)
        for child in children:
            if child.poll() is None:
                child.terminate()

    def make_work_folder(self, beside, name):
        """The sweep's own folder, hidden, beside its outputs, by its absolute
        path (the nodes of a cluster see it so)."""
        self.work_folder = os.path.realpath(tempfile.mkdtemp(dir=beside, prefix=f".{name}_work-"))
        return self.work_folder

    def __exit__(self, kind, error, trace):
        self.stop_children()
        deadline = time.monotonic() + STOP_WAIT_S
        with self._lock:
            children = list(self._children)
        for child in children:
            try:
                child.wait(timeout=max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                child.kill()
        if self.job is not None:
            job, self.job = self.job, None
            try:
                job.cancel(self)
            except Interrupted:
                pass  # a second signal: stop waiting for the queue
        if self.work_folder is not None and not self.keep_work_folder:
            shutil.rmtree(self.work_folder, ignore_errors=True)
        for signum, handler in self._previous.items():
            signal.signal(signum, handler)
        return False
