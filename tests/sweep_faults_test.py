#!/usr/bin/env python3
"""How the off-axis sweep fails: one line and the right exit code for every bad
argument, checked before any run; nothing removed that it did not create;
bounded plots for any span of angles; a unique file per angle; a stream
broken on either side, or a reader of the table that goes away, said in one
line; and, on a signal, no tracer or raylume_psf left running and no file
left behind.

    sweep_faults_test.py SWEEP BIN_DIR

Slurm clients that hang or are missing are shown with fake clients on PATH.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

SCRIPT = BIN = None


def sweep(folder, *args, timeout=120):
    return subprocess.run([sys.executable, SCRIPT, "--bin", BIN, "--prefix", os.path.join(folder, "s"), *args],
                          capture_output=True, text=True, timeout=timeout)


def listing(folder):
    found = []
    for root, dirs, files in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, name), folder) for name in dirs + files]
    return sorted(found)


def tracers_in(folder, program=b"raylume_", checks=True):
    """Processes whose command line names the folder: the sweep's children
    (raylume_trace and raylume_psf, or one of them); without checks, not the
    one-photon traces that check a design or ask a beam's area before a run. A
    sanitized program, as it ends, shows one more process by its name, its
    own child (the leak checker's): that one is not another run either."""
    found = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline, open(f"/proc/{pid}/stat") as stat:
                words = cmdline.read().split(b"\0")
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        one_photon = any(a == b"--photons" and b == b"1" for a, b in zip(words, words[1:]))
        if (words and os.path.basename(words[0]).startswith(program) and any(folder.encode() in w for w in words)
                and (checks or not one_photon)):
            found[int(pid)] = parent
    return sorted(pid for pid, parent in found.items() if parent not in found)


def described(pids):
    """Each process's parent and command line, for a failure's message."""
    lines = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as stat, open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                parent = stat.read().rsplit(")", 1)[1].split()[1]
                lines.append(f"{pid} (parent {parent}): {cmdline.read().replace(bytes(1), b' ').decode(errors='replace')}")
        except OSError:
            lines.append(f"{pid}: ended")
    return "; ".join(lines) or "none"


class SweepFaults(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def assert_one_line(self, result, code):
        self.assertEqual(result.returncode, code, result.stderr)
        self.assertNotIn("Traceback", result.stderr)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertTrue(result.stderr.startswith("raylume_sweep: "), result.stderr)

    def test_usage_errors_print_one_line_and_run_nothing(self):
        cases = [
            ["--angles", "a,b"], ["--angles", ""], ["--angles", "1,,2"], ["--angles", "nan"], ["--angles", "1,1"],
            ["--angles", "1,1.0"], ["--step", "0"], ["--step", "-1"], ["--step", "inf"], ["--step", "nan"],
            ["--step", "x"], ["--from", "3", "--to", "1"], ["--from", "0", "--to", "1e9", "--step", "1e-9"],
            ["--bin", os.path.join(self.folder, "missing")], ["--photons", "0"], ["--photons", "1e3"],
            ["--jobs", "0"], ["--fraction", "2"], ["--fraction", "nan"], ["--axis", "z"], ["--telescope", "XYZ"],
            ["--telescope", "../../x"], ["--jobs", "²"], ["--photons", "²"], ["--jobs", "٣"], ["--from", "١"],
            ["--photons", "18446744073709551616"], ["--photons", " 5"], ["--fraction", "0.5 "], ["--step", "1_0"],
            ["--prefix", "out/"], ["--prefix", ""], ["--prefix", "."], ["--design", "missing.toml"],
            ["--design", os.path.join(self.folder, "fifo.toml")], ["--partition", "p"],
            ["--through-focus", "16,15,0.1"], ["--through-focus", "15,16,0"], ["--through-focus", "15,16,-1"],
            ["--through-focus", "0,1000,1"], ["--through-focus", "0,10,0.001"], ["--through-focus", "15,16"],
            ["--through-focus", "15,16,0.1,1"], ["--through-focus", "a,b,c"], ["--through-focus", "nan,16,1"],
            ["--through-focus", "15,inf,1"], ["--through-focus", ""], ["--through-focus", "0,1e-10,1e-12"],
            ["--through-focus", "1001,1002,1"], ["--through-focus", "-2000,-1999,1"], ["--through-focus", "50,61,1"],
            ["--through-focus", "15,16,0.5", "--angles", "0,1"], ["--through-focus", "15,16,0.5", "--step", "1"],
            ["--through-focus", "15,16,0.5", "--best-focus"], ["--focus-by", "rms"], ["--focus-by", "x"],
            ["--best-focus", "--focus-by", "D80"], ["--telescope", "MST", "--through-focus", "-1001,16,1"],
        ]
        os.mkfifo(os.path.join(self.folder, "fifo.toml"))
        for extra in cases:
            with self.subTest(extra):
                given = "--telescope" in extra or "--design" in extra
                args = (["--telescope", "LST"] if not given else []) + extra
                result = sweep(self.folder, *args)
                self.assert_one_line(result, 2)
                self.assertEqual(result.stdout, "")
                self.assertEqual(listing(self.folder), ["fifo.toml"])
        self.assert_one_line(subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True), 2)

    def test_an_output_that_cannot_be_written_is_found_before_any_run(self):
        # The real programs, each call of the tracer written down first.
        with tempfile.TemporaryDirectory() as scratch:
            calls = os.path.join(scratch, "calls")
            bin_dir = fake_programs(os.path.join(scratch, "bin"), {
                "raylume_trace": f"echo \"$*\" >> '{calls}'; exec '{os.path.join(BIN, 'raylume_trace')}' \"$@\"",
                "raylume_psf": f"exec '{os.path.join(BIN, 'raylume_psf')}' \"$@\""})
            os.mkdir(os.path.join(self.folder, "s.svg"))
            for prefix in (os.path.join(self.folder, "missing", "s"), os.path.join(self.folder, "s")):
                with self.subTest(prefix):
                    result = subprocess.run([sys.executable, SCRIPT, "--bin", bin_dir, "--telescope", "LST",
                                             "--photons", "3000000", "--angles", "0,1", "--prefix", prefix],
                                            capture_output=True, text=True, timeout=120)
                    self.assert_one_line(result, 1)
                    runs = []
                    if os.path.exists(calls):
                        with open(calls) as f:
                            runs = [line for line in f if "3000000" in line.split()]
                    self.assertEqual(runs, [], "the runs were made before the check")
        self.assertEqual(listing(self.folder), ["s.svg"])

    def test_files_it_did_not_make_are_left_alone(self):
        kept = os.path.join(self.folder, "s_paths")
        os.mkdir(kept)
        for name in ("notes.txt", "LST_x0.csv"):
            with open(os.path.join(kept, name), "w") as f:
                f.write("mine\n")
        result = sweep(self.folder, "--telescope", "LST", "--angles", "0", "--photons", "100")
        self.assertEqual(result.returncode, 0, result.stderr)
        refused = sweep(self.folder, "--telescope", "LST", "--angles", "0", "--photons", "100", "--keep")
        self.assert_one_line(refused, 1)
        self.assertEqual(sorted(os.listdir(kept)), ["LST_x0.csv", "notes.txt"])
        for name in ("notes.txt", "LST_x0.csv"):
            with open(os.path.join(kept, name)) as f:
                self.assertEqual(f.read(), "mine\n")
        self.assertEqual(listing(self.folder), ["s.csv", "s.md", "s.svg", "s_paths", "s_paths/LST_x0.csv",
                                                "s_paths/notes.txt", "s_spots.svg"])

    def test_every_span_of_angles_gives_a_bounded_plot(self):
        for angles in ("0,1e-20", "0,1e-300", "0,5e-324", "1,1.000000000000001", "7", "-80,80", "-1,-2"):
            with self.subTest(angles):
                result = sweep(self.folder, "--telescope", "MST", "--angles", angles, "--photons", "50", timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                ticks = ET.parse(os.path.join(self.folder, "s.svg")).getroot().iter("{http://www.w3.org/2000/svg}text")
                self.assertLess(sum(1 for t in ticks if t.get("class") == "tick"), 60)

    def test_angles_that_print_alike_get_files_of_their_own(self):
        result = sweep(self.folder, "--telescope", "LST", "--angles", "1,1.000004", "--photons", "200", "--keep")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder, "s_paths"))),
                         ["LST_x1.0000039999999999.csv", "LST_x1.csv"])
        with open(os.path.join(self.folder, "s.csv")) as table:
            self.assertEqual(len(table.read().splitlines()), 3)

    def test_a_signal_stops_every_tracer_and_leaves_nothing(self):
        # Streamed (two tracers, each into its raylume_psf), with the path
        # files kept, and while best-focus searches trace plane after plane;
        # to the sweep alone, or to its whole process group as Ctrl-C on a
        # terminal sends it (the children then end as the sweep sees it).
        cases = [(signal.SIGTERM, [], b"raylume_psf", False), (signal.SIGINT, [], b"raylume_psf", False),
                 (signal.SIGINT, [], b"raylume_psf", True), (signal.SIGTERM, ["--keep"], b"raylume_trace", False),
                 (signal.SIGINT, ["--keep"], b"raylume_trace", True),
                 (signal.SIGINT, ["--best-focus", "--photons", "300000"], b"raylume_psf", False)]
        running = 2  # --jobs
        for signum, extra, program, to_group in cases:
            with self.subTest(signal.Signals(signum).name, extra=extra, to_group=to_group):
                sweep_process = subprocess.Popen(
                    [sys.executable, SCRIPT, "--bin", BIN, "--telescope", "SST", "--angles", "0,0.5,1,1.5",
                     "--photons", "4000000", "--jobs", str(running), "--prefix", os.path.join(self.folder, "s"),
                     *extra], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
                try:
                    deadline = time.monotonic() + 30
                    while (len(tracers_in(self.folder, program, checks=False)) < running
                           and time.monotonic() < deadline):
                        time.sleep(0.05)
                    started = tracers_in(self.folder, program, checks=False)
                    self.assertEqual(len(started), running, f"the runs did not start: {described(started)}")
                    time.sleep(0.3)
                    if to_group:
                        os.killpg(sweep_process.pid, signum)
                    else:
                        sweep_process.send_signal(signum)
                    out, err = sweep_process.communicate(timeout=30)
                finally:
                    # A failed check must not leave this sweep to the next case.
                    if sweep_process.poll() is None:
                        sweep_process.kill()
                        sweep_process.communicate()
                        for pid in tracers_in(self.folder):
                            os.kill(pid, signal.SIGKILL)
                self.assertEqual(sweep_process.returncode, 128 + signum, err)
                self.assertNotIn("Traceback", err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertEqual(tracers_in(self.folder), [])
                self.assertEqual(listing(self.folder), [])

    def test_a_broken_stream_is_said_in_one_line(self):
        # raylume_psf that fails or stops reading early (the tracer then ends
        # by a broken pipe), and a tracer that fails in the middle of its
        # rows (raylume_psf then reads a stream cut short): one line naming
        # the program and the angle, exit 1, no outputs, nothing running.
        trace, psf = os.path.join(BIN, "raylume_trace"), os.path.join(BIN, "raylume_psf")
        streaming = 'case " $* " in *" --output - "*)'
        cases = [
            ("psf fails", {"raylume_psf": "head -c 100000 > /dev/null; echo 'broken on purpose' >&2; exit 1"},
             "raylume_sweep: raylume_psf at 1 degrees: broken on purpose"),
            ("psf stops reading", {"raylume_psf": "head -c 100000 > /dev/null; exit 0"},
             "raylume_sweep: raylume_psf at 1 degrees: stopped reading the paths before their end"),
            ("trace fails", {"raylume_trace": f"{streaming} '{trace}' \"$@\" | head -c 100000; "
                                              "echo 'Cannot write -' >&2; exit 1;; esac\n"
                                              f"exec '{trace}' \"$@\""},
             "raylume_sweep: raylume_trace at 1 degrees: Cannot write -"),
        ]
        for name, programs, message in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as bin_dir:
                fake_programs(bin_dir, {"raylume_trace": f"exec '{trace}' \"$@\"", "raylume_psf": f"exec '{psf}' \"$@\"",
                                        **programs})
                result = subprocess.run([sys.executable, SCRIPT, "--bin", bin_dir, "--telescope", "LST", "--angles",
                                         "1", "--photons", "500000", "--prefix", os.path.join(self.folder, "s")],
                                        capture_output=True, text=True, timeout=120)
                self.assertEqual((result.returncode, result.stderr), (1, message + "\n"))
                self.assertEqual(result.stdout, "")
                self.assertEqual(listing(self.folder), [])
                self.assertEqual(tracers_in(self.folder), [])

    def test_a_reader_of_the_table_that_goes_away(self):
        # The outputs are written; the table cannot be: one line, exit 1,
        # and nothing of Python's own complaints at exit.
        reader, writer = os.pipe()
        os.close(reader)
        result = subprocess.run([sys.executable, SCRIPT, "--bin", BIN, "--telescope", "LST", "--angles", "0",
                                 "--photons", "100", "--prefix", os.path.join(self.folder, "s")], stdout=writer,
                                stderr=subprocess.PIPE, text=True, timeout=120)
        os.close(writer)
        self.assertEqual((result.returncode, result.stderr),
                         (1, "raylume_sweep: cannot write the table to standard output (a broken pipe); "
                             "the outputs are written\n"))
        self.assertEqual(listing(self.folder), ["s.csv", "s.md", "s.svg", "s_spots.svg"])


def fake_programs(folder, programs):
    """Scripts standing in for programs, in a folder of their own."""
    os.makedirs(folder, exist_ok=True)
    for name, body in programs.items():
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\nPATH=/usr/bin:/bin\n" + body + "\n")
        os.chmod(path, 0o755)
    return folder


def wait_for(path, seconds=30):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.05)
    return os.path.exists(path)


class ProgramsThatHang(unittest.TestCase):
    """A tracer check and Slurm clients that never answer: a stop signal still
    ends the sweep, with 128 + N, cancelling what it submitted; a client
    that is missing is said before anything is made."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.scratch.name, "work")
        os.mkdir(self.folder)
        self.record = os.path.join(self.scratch.name, "record")
        os.mkdir(self.record)

    def tearDown(self):
        self.scratch.cleanup()

    def start(self, bin_dir, path_dirs, *args):
        """The sweep with only these folders on PATH: the Slurm clients of
        this machine, if any, stay out of sight."""
        env = dict(os.environ, PATH=":".join(path_dirs))
        return subprocess.Popen([sys.executable, SCRIPT, "--telescope", "LST", "--angles", "0,1", "--photons", "100",
                                 "--bin", bin_dir, "--prefix", "s", *args], cwd=self.folder, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def finish(self, process, code):
        out, err = process.communicate(timeout=60)
        self.assertEqual(process.returncode, code, err)
        self.assertNotIn("Traceback", err)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertTrue(err.startswith("raylume_sweep: "), err)
        self.assertEqual(listing(self.folder), [])
        return err

    def real_programs(self, folder):
        os.makedirs(folder)
        for name in ("raylume_trace", "raylume_psf"):
            os.symlink(os.path.join(BIN, name), os.path.join(folder, name))
        return folder

    def test_a_tracer_check_that_hangs_ends_on_a_signal(self):
        marker = os.path.join(self.record, "started")
        bin_dir = fake_programs(os.path.join(self.scratch.name, "bin"), {
            "raylume_trace": f"touch '{marker}'; exec sleep 600", "raylume_psf": "exit 0"})
        process = self.start(bin_dir, [])
        self.assertTrue(wait_for(marker), "the tracer check did not start")
        process.send_signal(signal.SIGINT)
        self.finish(process, 130)

    def test_a_hanging_squeue_cannot_keep_the_sweep_from_a_signal(self):
        for signum, hang in ((signal.SIGTERM, "squeue"), (signal.SIGINT, "sbatch")):
            with self.subTest(signal.Signals(signum).name, hanging=hang):
                marker = os.path.join(self.record, f"{hang}_started")
                cancelled = os.path.join(self.record, "scancel_args")
                hanging = f"touch '{marker}'; exec sleep 600"
                clients = fake_programs(os.path.join(self.scratch.name, f"slurm_{hang}"), {
                    "sbatch": hanging if hang == "sbatch" else "echo 42",
                    "squeue": hanging,
                    "scancel": f"echo \"$@\" > '{cancelled}'"})
                bin_dir = self.real_programs(os.path.join(self.scratch.name, f"bin_{hang}"))
                process = self.start(bin_dir, [clients], "--slurm")
                self.assertTrue(wait_for(marker), f"{hang} was not called")
                process.send_signal(signum)
                self.finish(process, 128 + signum)
                with open(cancelled) as f:
                    args = f.read().split()
                # By its id once sbatch gave one; by the job's own name before.
                if hang == "squeue":
                    self.assertEqual(args, ["42"])
                else:
                    self.assertEqual(args[0], "--name")
                    self.assertTrue(args[1].startswith("raylume_sweep-"), args)
                os.remove(cancelled)

    def test_a_missing_slurm_client_is_said_before_anything_is_made(self):
        clients = fake_programs(os.path.join(self.scratch.name, "slurm"), {"sbatch": "echo 42"})
        bin_dir = self.real_programs(os.path.join(self.scratch.name, "bin"))
        err = self.finish(self.start(bin_dir, [clients], "--slurm"), 1)
        self.assertIn("squeue and scancel", err)


if __name__ == "__main__":
    SCRIPT, BIN = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
