"""One task of the sweep's Slurm array, run on a compute node as

    python3 -m raylume_sweep.node_task TASKS.json INDEX

It traces and measures the angle the index picks (its paths streamed into
raylume_psf, and with --best-focus its search), with raylume_trace's threads
from the task's own CPU allocation, and leaves what was measured as
result_INDEX.json beside the task file, written whole. A failure goes to
standard error (the task's log) with exit code 1; SIGTERM from scancel stops
the tracer and raylume_psf, and the tracer removes a partial path file."""

import dataclasses
import json
import os
import sys

from .command_line import PROGRAM, WHOLE
from .context import SweepContext
from .errors import Failure, Interrupted
from .measure import AngleRun, measure_angle
from .slurm import result_path


def task_threads(environment):
    """The CPUs Slurm gave this task (--cpus-per-task), else the one CPU a
    task gets by default."""
    text = environment.get("SLURM_CPUS_PER_TASK", "")
    return int(text) if WHOLE.fullmatch(text) and 1 <= int(text) <= 1024 else 1


def write_whole(path, data):
    with open(path + ".part", "w") as out:
        json.dump(data, out)
    os.replace(path + ".part", path)


def run_task(tasks_path, index, environment):
    with open(tasks_path) as tasks:
        run = AngleRun(**json.load(tasks)["runs"][index])
    run = dataclasses.replace(run, threads=task_threads(environment))
    with SweepContext() as context:
        result = measure_angle(context, run)
    write_whole(result_path(os.path.dirname(tasks_path), index), result)


def main(argv):
    if len(argv) != 2 or not WHOLE.fullmatch(argv[1]):
        print("usage: python3 -m raylume_sweep.node_task TASKS.json INDEX", file=sys.stderr)
        return 2
    try:
        run_task(argv[0], int(argv[1]), os.environ)
    except Interrupted as stopped:
        return 128 + stopped.signum
    except (Failure, OSError, ValueError, KeyError, IndexError, TypeError) as failure:
        print(f"{PROGRAM}: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
