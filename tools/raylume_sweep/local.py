"""The runs on this machine, at most --jobs at once."""

import threading

from .errors import Interrupted, Stopped
from .measure import measure_angle
from .progress import local_text

JOIN_POLL_S = 0.05


def run_locally(context, runs, jobs, progress):
    """Measures every run, each in a thread of its own that waits for its
    children; returns what was measured, by the run's index. The first
    failure stops every other run and is raised; so is a stop signal. The
    main thread keeps the progress line."""
    pending = list(runs)
    results = {}
    running = {}  # index: planes measured so far
    failures = []
    lock = threading.Lock()

    def work():
        while True:
            with lock:
                if not pending or failures:
                    return
                run = pending.pop(0)
                running[run.index] = 1

            def on_plane(planes, index=run.index):
                with lock:
                    running[index] = planes

            try:
                result = measure_angle(context, run, on_plane)
            except (Interrupted, Stopped):
                return
            except BaseException as failure:  # a Failure, or anything unforeseen: the sweep ends with it
                with lock:
                    failures.append(failure)
                context.stop_children()
                return
            finally:
                with lock:
                    running.pop(run.index, None)
            with lock:
                results[run.index] = result

    workers = [threading.Thread(target=work, daemon=True) for _ in range(min(jobs, len(runs)))]
    for worker in workers:
        worker.start()
    # The main thread keeps to signals and the progress line: a signal ends
    # every child, and so every worker's wait.
    while alive := [worker for worker in workers if worker.is_alive()]:
        if context.signum is not None:
            context.stop_children()
            for worker in alive:
                worker.join()
            raise Interrupted(context.signum)
        with lock:
            text = local_text(runs, results, dict(running))
        progress.show(text)
        alive[0].join(JOIN_POLL_S)
    context.check_signal()
    if failures:
        raise failures[0]
    return results
