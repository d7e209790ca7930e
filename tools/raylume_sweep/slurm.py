"""The runs as one Slurm array job: a task per angle (or focal-plane height),
each running node_task, which traces and measures its run and leaves what
was measured as result_N.json beside its log, log_N.txt. The work folder
holds what the tasks need and must be on a file system the compute nodes
share."""

import json
import os
import shlex
import sys
import time

from .command_line import PROGRAM
from .context import TimedOut
from .errors import Failure
from .measure import first_line
from .programs import sweep_home
from .progress import slurm_text

# Every client call ends within its time, so that a stuck controller cannot
# hold the sweep, and a stop signal ends it sooner.
SBATCH_TIMEOUT_S = 60
SQUEUE_TIMEOUT_S = 30
SCANCEL_TIMEOUT_S = 30
# After a stop signal: how long to wait for the cancelled tasks to leave the
# queue before the work folder they write in is removed.
CANCEL_WAIT_S = 15
POLL_S = 0.5


class SlurmJob:
    """A submitted array job, known by its unique name from before sbatch
    answers (an interrupted sbatch may have submitted it) and by its id after."""

    def __init__(self, name, clients):
        self.name = name
        self.id = None
        self.clients = clients

    def queue_selector(self):
        return ["-j", self.id] if self.id else ["-n", self.name]

    def cancel_selector(self):
        # scancel takes job ids as arguments, and no -j.
        return [self.id] if self.id else ["--name", self.name]

    def task_states(self, context, timeout, cleaning_up=False):
        """The state of each of the job's tasks still queued or running, by
        its index (RUNNING, PENDING, ...); empty once none is."""
        queue = client(context, [self.clients["squeue"], "-h", "-r", *self.queue_selector(), "-o", "%K %T"], timeout,
                       cleaning_up=cleaning_up)
        if queue.returncode != 0:
            if "Invalid job id" in queue.err:
                return {}  # finished long enough ago to be forgotten
            raise Failure(f"squeue cannot see the job {self.id or self.name}: {first_line(queue)}")
        states = {}
        for line in queue.out.splitlines():
            words = line.split()
            if words:
                # A task's index, or (not an array task) anything else: it is
                # still in the queue all the same.
                index = int(words[0]) if words[0].isascii() and words[0].isdigit() else -1 - len(states)
                states[index] = words[1] if len(words) > 1 else "UNKNOWN"
        return states

    def in_queue(self, context, timeout, cleaning_up=False):
        """Whether any of the job's tasks is still queued or running."""
        return bool(self.task_states(context, timeout, cleaning_up))

    def cancel(self, context):
        """Cancels the job and waits, for a while, until its tasks are gone, so
        that none writes into a folder the sweep removes. A further stop signal
        ends the wait."""
        signals_before = context.signals
        try:
            cancelled = client(context, [self.clients["scancel"], *self.cancel_selector()], SCANCEL_TIMEOUT_S,
                               cleaning_up=True)
            trouble = None if cancelled.returncode == 0 else first_line(cancelled)
        except Failure as failure:
            trouble = str(failure)
        if trouble:
            # Nothing more can be done than to say so; the wait below still
            # bounds the clean-up.
            print(f"{PROGRAM}: the job {self.id or self.name} may still run: scancel: {trouble}", file=sys.stderr)
        deadline = time.monotonic() + CANCEL_WAIT_S
        while (left := deadline - time.monotonic()) > 0 and context.signals == signals_before:
            try:
                if not self.in_queue(context, min(left, SQUEUE_TIMEOUT_S), cleaning_up=True):
                    return
            except Failure:
                return
            time.sleep(min(POLL_S, max(0.0, left)))


def client(context, command, timeout, cleaning_up=False):
    """Runs a Slurm client within its time; a client that does not answer is
    a failure, said in one line."""
    try:
        return context.run(command, timeout=timeout, capture=True, cleaning_up=cleaning_up)
    except TimedOut:
        raise Failure(f"{os.path.basename(command[0])} did not answer within {timeout:g} s") from None


def job_script(tasks_path):
    """The array's script: task i runs the node task on angle i, with the
    Python that runs this sweep and this package."""
    home = sweep_home()
    return ("#!/bin/sh\n# One angle of the sweep: SLURM_ARRAY_TASK_ID picks it.\n"
            f"PYTHONPATH={shlex.quote(home)}${{PYTHONPATH:+:$PYTHONPATH}}\nexport PYTHONPATH\n"
            f"exec {shlex.quote(sys.executable)} -m raylume_sweep.node_task {shlex.quote(tasks_path)} "
            '"$SLURM_ARRAY_TASK_ID"\n')


def result_path(folder, index):
    return os.path.join(folder, f"result_{index}.json")


def log_path(folder, index):
    return os.path.join(folder, f"log_{index}.txt")


def run_on_slurm(context, runs, clients, partition, sbatch_args, progress):
    """Submits the runs as one array job, waits for it (showing its tasks'
    states on the progress line), and returns what was measured, by the
    run's index, for the tasks that finished, and the runs and logs of those
    that failed."""
    folder = context.work_folder
    tasks_path = os.path.join(folder, "tasks.json")
    with open(tasks_path, "w") as tasks:
        json.dump({"runs": [run.__dict__ for run in runs]}, tasks)
    script = os.path.join(folder, "task.sh")
    with open(script, "w") as f:
        f.write(job_script(tasks_path))
    os.chmod(script, 0o755)
    job = SlurmJob(f"raylume_sweep-{os.path.basename(folder).rsplit('-', 1)[-1]}", clients)
    context.job = job
    args = ["--parsable", f"--array=0-{len(runs) - 1}", f"--job-name={job.name}",
            f"--output={os.path.join(folder, 'log_%a.txt')}", f"--chdir={folder}"]
    if partition:
        args.append(f"--partition={partition}")
    submit = client(context, [clients["sbatch"], *args, *sbatch_args, script], SBATCH_TIMEOUT_S)
    if submit.returncode != 0:
        raise Failure(f"sbatch refused the job: {first_line(submit)}")
    job_id = submit.out.strip().split(";")[0]
    if not job_id.isascii() or not job_id.isdigit():
        raise Failure(f"sbatch gave no job id: {submit.out.strip()!r}")
    job.id = job_id
    while states := job.task_states(context, SQUEUE_TIMEOUT_S):
        progress.show(slurm_text(job_id, runs, states))
        context.sleep(POLL_S)
    context.job = None  # finished: nothing to cancel
    results, failures = {}, []
    for index, run in enumerate(runs):
        try:
            with open(result_path(folder, index)) as result:
                results[run.index] = json.load(result)
        except (OSError, ValueError):
            failures.append((run, log_path(folder, index)))
    return results, failures
