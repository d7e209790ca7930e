"""What a run of the sweep owns, and gives back however it ends."""

import dataclasses
import os
import selectors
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
        return self.run_pipeline([command], timeout=timeout, capture=capture, cleaning_up=cleaning_up)[0]

    def run_pipeline(self, commands, *, timeout=None, capture=False, cleaning_up=False):
        """Runs children as a shell pipeline does, each one's standard output
        into the next one's standard input, and returns each one's Finished
        (standard output only for the last, with capture). They are waited
        for together, their standard errors read as they come, so that none
        blocks on a full pipe; a stop signal or the timeout ends them all."""
        signals_before = self.signals
        children = []
        with self._lock:
            if not cleaning_up:
                if self._stopping:
                    raise Stopped()
                self.check_signal()
            upstream = subprocess.DEVNULL
            try:
                for position, command in enumerate(commands):
                    last = position == len(commands) - 1
                    downstream = (subprocess.PIPE if capture else subprocess.DEVNULL) if last else None
                    if not last:
                        reader, writer = os.pipe()
                        downstream = writer
                    try:
                        child = subprocess.Popen(command, stdin=upstream, stdout=downstream, stderr=subprocess.PIPE)
                    finally:
                        # The children hold their ends; the sweep holds none, so
                        # that each sees the end of its input, or a broken pipe,
                        # when its neighbour ends.
                        if upstream is not subprocess.DEVNULL:
                            os.close(upstream)
                        if not last:
                            os.close(writer)
                            upstream = reader
                    children.append(child)
                    self._children.add(child)
            except BaseException:
                for child in children:
                    self._end(child)
                    self._children.discard(child)
                raise
        deadline = None if timeout is None else time.monotonic() + timeout
        try:
            outputs = self._read_until_ended(children, signals_before, deadline, cleaning_up)
        finally:
            with self._lock:
                for child in children:
                    self._children.discard(child)
        # Ctrl-C on a terminal reaches the children too, which may end before
        # the signal is looked at: their exit is then the stop's, not a failure.
        if cleaning_up:
            if self.signals > signals_before:
                raise Interrupted(self.signum)
        else:
            self.check_signal()
        return [Finished(child.returncode, out.decode(errors="replace"), err.decode(errors="replace"))
                for child, (out, err) in zip(children, outputs)]

    def _read_until_ended(self, children, signals_before, deadline, cleaning_up):
        """Reads every child's pipes to their ends and waits for the
        children; (out, err) bytes for each."""
        outputs = [[b"", b""] for _ in children]
        with selectors.DefaultSelector() as selector:
            for index, child in enumerate(children):
                for slot, stream in ((0, child.stdout), (1, child.stderr)):
                    if stream is not None:
                        selector.register(stream, selectors.EVENT_READ, (index, slot))
            while True:
                for key, _ in selector.select(POLL_S):
                    index, slot = key.data
                    chunk = os.read(key.fd, 65536)
                    if chunk:
                        outputs[index][slot] += chunk
                    else:
                        selector.unregister(key.fileobj)
                        key.fileobj.close()
                if not selector.get_map() and all(child.poll() is not None for child in children):
                    break
                interrupted = self.signals > signals_before if cleaning_up else self.signum is not None
                if interrupted:
                    self._end_all(children, selector)
                    raise Interrupted(self.signum)
                if deadline is not None and time.monotonic() > deadline:
                    for child in children:
                        child.kill()
                    self._end_all(children, selector)
                    raise TimedOut()
        return outputs

    def _end_all(self, children, selector):
        for key in list(selector.get_map().values()):
            selector.unregister(key.fileobj)
            key.fileobj.close()
        for child in children:
            self._end(child)

    @staticmethod
    def _end(child):
        """Stops a child as a signal stops a tracer (which then removes its
        partial file) and waits for it; kills one that does not end."""
        if child.poll() is None:
            child.terminate()
        try:
            child.wait(timeout=STOP_WAIT_S)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()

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
