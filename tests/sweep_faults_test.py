#!/usr/bin/env python3
"""How the off-axis sweep fails: one line and the right exit code for every bad
argument, checked before any run; nothing removed that it did not create;
bounded plots for any span of angles; a unique file per angle; and, on a
signal, no tracer left running and no file left behind.

    sweep_faults_test.py SWEEP_SCRIPT BIN_DIR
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


def tracers_in(folder):
    """Processes whose command line names the folder: the sweep's children."""
    pids = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                words = cmdline.read().split(b"\0")
        except OSError:
            continue
        if words and os.path.basename(words[0]).startswith(b"raylume_") and any(folder.encode() in w for w in words):
            pids.append(int(pid))
    return pids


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
        self.assertTrue(result.stderr.startswith("psf_sweep: "), result.stderr)

    def test_usage_errors_print_one_line_and_run_nothing(self):
        cases = [
            ["--angles", "a,b"], ["--angles", ""], ["--angles", "1,,2"], ["--angles", "nan"], ["--angles", "1,1"],
            ["--angles", "1,1.0"], ["--step", "0"], ["--step", "-1"], ["--step", "inf"], ["--step", "nan"],
            ["--step", "x"], ["--from", "3", "--to", "1"], ["--from", "0", "--to", "1e9", "--step", "1e-9"],
            ["--bin", os.path.join(self.folder, "missing")], ["--photons", "0"], ["--photons", "1e3"],
            ["--jobs", "0"], ["--fraction", "2"], ["--fraction", "nan"], ["--axis", "z"], ["--telescope", "XYZ"],
            ["--telescope", "../../x"],
        ]
        for extra in cases:
            with self.subTest(extra):
                args = (["--telescope", "LST"] if "--telescope" not in extra else []) + extra
                result = sweep(self.folder, *args)
                self.assert_one_line(result, 2)
                self.assertEqual(result.stdout, "")
                self.assertEqual(listing(self.folder), [])
        self.assert_one_line(subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True), 2)

    def test_an_output_that_cannot_be_written_is_found_before_any_run(self):
        os.mkdir(os.path.join(self.folder, "s.svg"))
        for prefix in (os.path.join(self.folder, "missing", "s"), os.path.join(self.folder, "s")):
            with self.subTest(prefix):
                started = time.monotonic()
                result = subprocess.run([sys.executable, SCRIPT, "--bin", BIN, "--telescope", "LST", "--photons",
                                         "3000000", "--angles", "0,1", "--prefix", prefix],
                                        capture_output=True, text=True, timeout=60)
                self.assert_one_line(result, 1)
                self.assertLess(time.monotonic() - started, 5, "the runs were made before the check")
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
        for angles in ("0,1e-20", "0,1e-300", "0,5e-324", "1,1.000000000000001", "7", "-1e300,1e300", "-1,-2"):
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
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal.Signals(signum).name):
                sweep_process = subprocess.Popen(
                    [sys.executable, SCRIPT, "--bin", BIN, "--telescope", "SST", "--angles", "0,0.5,1,1.5",
                     "--photons", "4000000", "--jobs", "2", "--prefix", os.path.join(self.folder, "s")],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                deadline = time.monotonic() + 30
                while len(tracers_in(self.folder)) < 2 and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(len(tracers_in(self.folder)), 2, "the tracers did not start")
                time.sleep(0.3)
                sweep_process.send_signal(signum)
                out, err = sweep_process.communicate(timeout=30)
                self.assertEqual(sweep_process.returncode, 128 + signum, err)
                self.assertNotIn("Traceback", err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertEqual(tracers_in(self.folder), [])
                self.assertEqual(listing(self.folder), [])


if __name__ == "__main__":
    SCRIPT, BIN = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
