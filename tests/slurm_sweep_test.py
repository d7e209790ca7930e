#!/usr/bin/env python3
"""The sweep on a real Slurm cluster: a private single-node cluster started
here (munged, slurmctld and slurmd from Debian's slurm-wlm and munge, as root,
with every state and spool folder in a temporary folder and ports of its own),
then a sweep through it whose table must equal the local sweep's, a failed
task reported by its angle and log, and a signal that cancels the array. The
daemons are stopped by their PIDs at the end. Where Slurm cannot be started,
the test is skipped (exit 77) with the reason.

    slurm_sweep_test.py SWEEP BIN_DIR
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import terminal_support

SKIP = 77
SCRIPT = BIN = None
CLUSTER = {}


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_cluster(folder):
    """Starts munged, slurmctld and slurmd for this host; returns the
    environment that points the clients at it, or skips."""
    if os.geteuid() != 0:
        skip("the daemons are started as root, and this is not root")
    for daemon in ("munged", "slurmctld", "slurmd", "sbatch", "squeue", "scancel", "sinfo"):
        if not shutil.which(daemon, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin"):
            skip(f"{daemon} is not installed (Debian: slurm-wlm and munge)")
    which = lambda name: shutil.which(name, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    for sub in ("state", "spool"):
        os.makedirs(os.path.join(folder, sub))
    key = os.path.join(folder, "munge.key")
    with open(key, "wb") as f:
        f.write(os.urandom(1024))
    os.chmod(key, 0o400)
    socket_path = os.path.join(folder, "munge.sock")
    started = subprocess.run([which("munged"), f"--socket={socket_path}", f"--key-file={key}",
                              f"--pid-file={folder}/munged.pid", f"--log-file={folder}/munged.log",
                              f"--seed-file={folder}/munged.seed", "--force"], capture_output=True, text=True)
    if started.returncode != 0:
        skip(f"munged does not start: {started.stderr.strip()}")
    host = socket.gethostname()
    conf = os.path.join(folder, "slurm.conf")
    with open(conf, "w") as f:
        f.write(f"""ClusterName=raylume
SlurmctldHost={host}
SlurmUser=root
SlurmdUser=root
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
AuthType=auth/munge
AuthInfo=socket={socket_path}
CredType=cred/munge
StateSaveLocation={folder}/state
SlurmdSpoolDir={folder}/spool
SlurmctldPidFile={folder}/slurmctld.pid
SlurmdPidFile={folder}/slurmd.pid
SlurmctldLogFile={folder}/slurmctld.log
SlurmdLogFile={folder}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
NodeName={host} CPUs={os.cpu_count() or 1} State=UNKNOWN
PartitionName=raylume Nodes={host} Default=YES MaxTime=INFINITE State=UP
""")
    env = dict(os.environ, SLURM_CONF=conf)
    for daemon in ("slurmctld", "slurmd"):
        result = subprocess.run([which(daemon)], env=env, capture_output=True, text=True)
        if result.returncode != 0:
            skip(f"{daemon} does not start: {result.stderr.strip()}")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        state = subprocess.run(["sinfo", "-h", "-o", "%t"], env=env, capture_output=True, text=True).stdout.strip()
        if state == "idle":
            return env
        time.sleep(0.5)
    skip(f"the cluster did not become idle within 30 s (sinfo says {state!r})")


def stop_cluster(folder):
    """Stops the daemons this test started, by their PIDs."""
    for name in ("slurmd", "slurmctld", "munged"):
        try:
            with open(os.path.join(folder, f"{name}.pid")) as f:
                pid = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            continue
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            continue
        for _ in range(100):
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.1)


def sweep(folder, env, *args, timeout=300):
    return subprocess.run([sys.executable, SCRIPT, "--telescope", "LST", *args], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=timeout)


class SlurmSweep(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(dir=CLUSTER["shared"])
        self.folder = self.scratch.name
        self.env = CLUSTER["env"]

    def tearDown(self):
        self.scratch.cleanup()

    def test_the_cluster_gives_the_local_table(self):
        args = ["--angles", "0,0.5,1", "--photons", "2000", "--bin", BIN]
        local = sweep(self.folder, self.env, *args, "--prefix", "local")
        cluster = sweep(self.folder, self.env, *args, "--prefix", "cluster", "--slurm", "--partition", "raylume",
                        "--sbatch-arg", "--time=5")
        self.assertEqual(local.returncode, 0, local.stderr)
        self.assertEqual(cluster.returncode, 0, cluster.stderr)
        for extension in (".csv", ".md", "_spots.svg"):
            with open(os.path.join(self.folder, "local" + extension)) as a, \
                    open(os.path.join(self.folder, "cluster" + extension)) as b:
                self.assertEqual(a.read(), b.read(), extension)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         sorted(f"{p}{e}" for p in ("local", "cluster") for e in (".csv", ".md", ".svg", "_spots.svg")))

    def test_the_cluster_gives_the_local_focus(self):
        # Each task searches its angle's best focus, or measures its height
        # of a through-focus series, as the local runs do.
        cases = [(["--telescope", "MST", "--angles", "0,1", "--best-focus"], (".csv", ".md", ".svg", "_spots.svg")),
                 (["--telescope", "MST", "--angles", "0.5", "--through-focus", "15.75,15.85,0.05"],
                  (".csv", ".md", ".svg"))]
        for args, extensions in cases:
            with self.subTest(args):
                common = [*args, "--photons", "2000", "--bin", BIN]
                local = sweep(self.folder, self.env, *common, "--prefix", "local")
                cluster = sweep(self.folder, self.env, *common, "--prefix", "cluster", "--slurm")
                self.assertEqual(local.returncode, 0, local.stderr)
                self.assertEqual(cluster.returncode, 0, cluster.stderr)
                for extension in extensions:
                    with open(os.path.join(self.folder, "local" + extension)) as a, \
                            open(os.path.join(self.folder, "cluster" + extension)) as b:
                        self.assertEqual(a.read(), b.read(), extension)
                for name in os.listdir(self.folder):
                    os.remove(os.path.join(self.folder, name))

    def test_the_progress_line_shows_the_jobs_tasks(self):
        process, text = terminal_support.on_terminal(
            [sys.executable, SCRIPT, "--telescope", "LST", "--angles", "0,0.5,1", "--photons", "300000", "--bin", BIN,
             "--prefix", "s", "--slurm"], cwd=self.folder, env=self.env, stdout=subprocess.DEVNULL)
        self.assertEqual(process.wait(60), 0, text)
        self.assertRegex(text, r"\r\x1b\[KSlurm job [0-9]+: [0-3] of 3 angles done")
        self.assertTrue(text.endswith("\r\x1b[K"), repr(text[-80:]))

    def test_a_failed_task_is_named_by_its_angle_and_log(self):
        # A tracer that fails at one degree and runs the real one otherwise.
        bin_dir = os.path.join(self.folder, "bin")
        os.mkdir(bin_dir)
        with open(os.path.join(bin_dir, "raylume_trace"), "w") as f:
            f.write("#!/bin/sh\ncase \" $* \" in *\" --field-x-deg 1.0 \"*) echo 'broken on purpose' >&2; exit 1;; esac\n"
                    f"exec '{os.path.join(BIN, 'raylume_trace')}' \"$@\"\n")
        os.chmod(os.path.join(bin_dir, "raylume_trace"), 0o755)
        os.symlink(os.path.join(BIN, "raylume_psf"), os.path.join(bin_dir, "raylume_psf"))
        result = sweep(self.folder, self.env, "--angles", "0,0.5,1", "--photons", "500", "--bin", bin_dir,
                       "--prefix", "s", "--slurm")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        line = result.stderr.strip()
        self.assertTrue(line.startswith("raylume_sweep: the task for 1 degrees failed: see "), line)
        log = line.split("see ", 1)[1]
        with open(log) as f:
            self.assertIn("broken on purpose", f.read())
        with open(os.path.join(self.folder, "s.csv")) as table:
            self.assertEqual([row.split(",")[0] for row in table.read().splitlines()[1:]], ["0", "0.5"])

    def test_a_design_file_by_a_relative_path_on_the_cpus_each_task_was_given(self):
        trace = os.path.join(BIN, "raylume_trace")
        # raylume_trace, recording its arguments; the tasks run it from the
        # work folder, so the design's relative path must have been made
        # absolute.
        bin_dir = os.path.join(self.folder, "bin")
        os.mkdir(bin_dir)
        record = os.path.join(self.folder, "trace_args")
        with open(os.path.join(bin_dir, "raylume_trace"), "w") as f:
            f.write(f"#!/bin/sh\necho \"$@\" >> '{record}'\nexec '{trace}' \"$@\"\n")
        os.chmod(os.path.join(bin_dir, "raylume_trace"), 0o755)
        os.symlink(os.path.join(BIN, "raylume_psf"), os.path.join(bin_dir, "raylume_psf"))
        os.mkdir(os.path.join(self.folder, "designs"))
        with open(os.path.join(self.folder, "designs", "lst.toml"), "w") as f:
            # The built-in design as the sweep traces it: the beam filling
            # the primary.
            f.write(subprocess.run([trace, "--print-design", "LST"], capture_output=True, text=True,
                                   check=True).stdout.replace('beam = "axis"\n', 'beam = "filled"\n'))
        args = ["--angles", "0,1", "--photons", "1000"]
        cluster = subprocess.run([sys.executable, SCRIPT, "--design", "designs/lst.toml", *args, "--bin", bin_dir,
                                  "--prefix", "cluster", "--slurm", "--sbatch-arg", "--cpus-per-task=2"],
                                 cwd=self.folder, env=self.env, capture_output=True, text=True, timeout=300)
        self.assertEqual(cluster.returncode, 0, cluster.stderr)
        local = sweep(self.folder, self.env, *args, "--bin", BIN, "--prefix", "local")
        self.assertEqual(local.returncode, 0, local.stderr)
        with open(os.path.join(self.folder, "local.csv")) as a, open(os.path.join(self.folder, "cluster.csv")) as b:
            self.assertEqual(a.read(), b.read())
        with open(record) as f:
            traced = [line.split() for line in f.read().splitlines()]
        design = os.path.join(os.path.realpath(self.folder), "designs", "lst.toml")
        # The sweep's check of the design on one photon, then a task per angle
        # on its two CPUs.
        tasks = [words for words in traced if "--photons" in words and words[words.index("--photons") + 1] == "1000"]
        self.assertEqual(len(tasks), 2, traced)
        for words in tasks:
            self.assertEqual(os.path.realpath(words[0]), design)
            self.assertEqual(words[-2:], ["--threads", "2"])

    def test_a_signal_cancels_the_array(self):
        process = subprocess.Popen([sys.executable, SCRIPT, "--telescope", "SCT", "--angles", "0,0.5,1,1.5",
                                    "--photons", "3000000", "--bin", BIN, "--prefix", "s", "--slurm"],
                                   cwd=self.folder, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)
        deadline = time.monotonic() + 60
        running = ""
        while time.monotonic() < deadline and " R" not in running:
            running = subprocess.run(["squeue", "-h", "-o", "%i %t"], env=self.env, capture_output=True,
                                     text=True).stdout
            time.sleep(0.3)
        self.assertIn(" R", running, "no task started")
        time.sleep(1)
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, 143, err)
        self.assertNotIn("Traceback", err)
        # Cancelled tasks may take a moment to leave a loaded machine's queue.
        deadline = time.monotonic() + 30
        while (queue := subprocess.run(["squeue", "-h"], env=self.env, capture_output=True,
                                       text=True).stdout.strip()) and time.monotonic() < deadline:
            time.sleep(0.5)
        self.assertEqual(queue, "", "the array is still queued or running")
        self.assertEqual(os.listdir(self.folder), [])


def main():
    global SCRIPT, BIN
    SCRIPT, BIN = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    folder = tempfile.mkdtemp(prefix="raylume-slurm-")
    try:
        CLUSTER["env"] = start_cluster(folder)
        CLUSTER["shared"] = folder  # one machine: every folder is shared
        outcome = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
        return 0 if outcome.wasSuccessful() else 1
    finally:
        stop_cluster(folder)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
