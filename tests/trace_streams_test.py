#!/usr/bin/env python3
"""raylume_trace's streams: the paths on standard output with the summary on
standard error, a reader that stops early, and the progress line, which
shows on a terminal alone and leaves nothing behind.

    trace_streams_test.py RAYLUME_TRACE DESIGN.toml
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import unittest

import terminal_support

TRACE = DESIGN = None
HEADER = "photon_id,wavelength_nm,emission_time_ns"


def on_terminal(*args):
    """Runs the tracer with standard error on a terminal; what it showed there."""
    process, shown = terminal_support.on_terminal([TRACE, DESIGN, *args], wait_s=60, stdout=subprocess.DEVNULL)
    return process.wait(60), shown


class Streams(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def test_the_paths_on_standard_output_and_the_summary_on_standard_error(self):
        result = subprocess.run([TRACE, DESIGN, "--photons", "2000", "--output", "-"], capture_output=True,
                                text=True, timeout=60, cwd=self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertTrue(lines[0].startswith(HEADER))
        self.assertEqual(len(lines), 2001)
        self.assertIn("photons traced", result.stderr)
        self.assertIn("  paths: -\n", result.stderr)
        self.assertEqual(os.listdir(self.folder), [])
        with open(os.path.join(self.folder, "file.csv"), "w") as f:
            subprocess.run([TRACE, DESIGN, "--photons", "2000", "--output", "f.csv"], stdout=f, check=True,
                           cwd=self.folder, timeout=60)
        with open(os.path.join(self.folder, "f.csv")) as f:
            self.assertEqual(f.read(), result.stdout)

    def test_a_reader_that_stops_early_ends_the_run(self):
        # As in any pipeline, the tracer is ended by SIGPIPE; when SIGPIPE is
        # ignored, the failed write is said, exit 1. Never a hang.
        for ignored in (False, True):
            with self.subTest(sigpipe_ignored=ignored):
                def preexec():
                    signal.signal(signal.SIGPIPE, signal.SIG_IGN if ignored else signal.SIG_DFL)
                tracer = subprocess.Popen([TRACE, DESIGN, "--photons", "5000000", "--output", "-"],
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=preexec)
                tracer.stdout.read(1000)
                tracer.stdout.close()
                code = tracer.wait(60)
                err = tracer.stderr.read().decode()
                tracer.stderr.close()
                if ignored:
                    self.assertEqual((code, err), (1, "Cannot write -\n"))
                else:
                    self.assertEqual((code, err), (-signal.SIGPIPE, ""))

    def test_the_json_on_standard_output_and_the_summary_on_standard_error(self):
        result = subprocess.run([TRACE, DESIGN, "--photons", "100", "--output", "p.csv", "--json", "-"],
                                capture_output=True, text=True, timeout=60, cwd=self.folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout)["photons"], 100)
        self.assertIn("photons traced", result.stderr)

    def test_the_same_stream_twice_is_refused(self):
        result = subprocess.run([TRACE, DESIGN, "--output", "-", "--json", "-"], capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, "--output and --json: both name standard output; give one of them a file\n")

    def test_progress_shows_on_a_terminal_and_is_cleared(self):
        out = os.path.join(self.folder, "p.csv")
        code, shown = on_terminal("--photons", "4000000", "--threads", "1", "--output", out)
        self.assertEqual(code, 0, shown)
        self.assertIn("\r\x1b[K  traced ", shown)
        self.assertRegex(shown, r"traced [0-9.]+( [kM])? of 4 M photons \([0-9]+%\), [0-9.]+( [kM])? photons/s")
        # The line is cleared at the end: nothing of it stays on the screen.
        self.assertTrue(shown.endswith("\r\x1b[K"), shown[-80:])

    def test_no_progress_when_quiet_or_not_on_a_terminal(self):
        out = os.path.join(self.folder, "p.csv")
        code, shown = on_terminal("--photons", "2000000", "--quiet", "--output", out)
        self.assertEqual(code, 0)
        self.assertNotIn("\x1b", shown)
        result = subprocess.run([TRACE, DESIGN, "--photons", "2000000", "--output", out], capture_output=True,
                                text=True, timeout=120)
        self.assertEqual(result.stderr, "")
        self.assertNotIn("\x1b", result.stdout)


if __name__ == "__main__":
    TRACE, DESIGN = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
