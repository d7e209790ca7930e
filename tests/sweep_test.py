#!/usr/bin/env python3
"""The off-axis sweep writes its table, plots and Markdown, names the design as
the design does, and cleans up after itself.

    sweep_test.py SWEEP BIN_DIR
"""
import csv
import math
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SWEEP = BIN = None
SVG = "{http://www.w3.org/2000/svg}"


def sweep(folder, *args, umask=None):
    return subprocess.run([sys.executable, SWEEP, "--angles", "0,1", "--photons", "2000", "--bin", BIN, *args],
                          cwd=folder, capture_output=True, text=True, timeout=300,
                          preexec_fn=None if umask is None else lambda: os.umask(umask))


def read(path):
    with open(path) as f:
        return f.read()


class Sweep(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def test_the_tables_and_pictures_of_a_built_in_design(self):
        result = sweep(self.folder, "--telescope", "LST", "--prefix", "s")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.folder, "s.csv")) as table:
            rows = list(csv.DictReader(table))
        self.assertEqual([r["angle_deg"] for r in rows], ["0", "1"])
        self.assertEqual(float(rows[0]["detected_fraction"]), 1.0)
        self.assertLess(float(rows[0]["rms_radius_m"]), 1e-9)
        self.assertTrue(0.9 < float(rows[1]["detected_fraction"]) < 1.0)
        self.assertGreater(float(rows[1]["D80_m"]), 0.01)
        # The plate scale of the paraboloid is near its focal length, 28 m, and
        # D80 in degrees follows from it; on axis every photon arrives at once.
        self.assertTrue(27 < float(rows[1]["efl_m"]) < 31)
        self.assertEqual(rows[0]["efl_m"], "")
        expected_deg = math.degrees(math.atan(float(rows[1]["D80_m"]) / float(rows[1]["efl_m"])))
        self.assertLess(abs(float(rows[1]["D80_deg"]) - expected_deg), 1e-5 * expected_deg)
        self.assertLess(float(rows[0]["arrival_rms_ns"]), 1e-9)
        self.assertGreater(float(rows[1]["arrival_rms_ns"]), 1e-3)
        markdown = read(os.path.join(self.folder, "s.md"))
        self.assertTrue(markdown.startswith("Off-axis sweep of LSTN-design along x, 2000 photons per angle."), markdown)
        self.assertIn("| arrival RMS (ns) |", markdown)
        self.assertIn("| 1 |", markdown)
        self.assertEqual(result.stdout.split("\n\nwrote ")[0] + "\n", markdown)
        spots = ET.parse(os.path.join(self.folder, "s_spots.svg")).getroot()
        texts = " ".join("".join(t.itertext()) for t in spots.iter(SVG + "text"))
        self.assertIn("0° · LSTN-design · 400 nm", texts)
        self.assertIn("D80 below 1 um", texts)  # the on-axis paraboloid: raylume_psf's point-like spot
        ET.parse(os.path.join(self.folder, "s.svg"))
        self.assertEqual(sorted(os.listdir(self.folder)), ["s.csv", "s.md", "s.svg", "s_spots.svg"])

    def test_the_outputs_take_the_mode_the_umask_gives(self):
        for umask, mode in ((0o022, 0o644), (0o077, 0o600), (0o002, 0o664)):
            with self.subTest(umask=oct(umask)):
                result = sweep(self.folder, "--telescope", "MST", "--photons", "100", "--prefix", "m", umask=umask)
                self.assertEqual(result.returncode, 0, result.stderr)
                for name in ("m.csv", "m.md", "m.svg", "m_spots.svg"):
                    self.assertEqual(os.stat(os.path.join(self.folder, name)).st_mode & 0o777, mode, name)

    def test_a_design_file_sweeps_as_its_built_in_twin_and_names_itself(self):
        trace = os.path.join(BIN, "raylume_trace")
        if not os.access(trace, os.X_OK):
            self.skipTest("raylume_trace is not built (no toml++)")
        design = subprocess.run([trace, "--print-design", "LST"], capture_output=True, text=True, check=True).stdout
        os.mkdir(os.path.join(self.folder, "designs"))
        with open(os.path.join(self.folder, "designs", "lst.toml"), "w") as f:
            f.write(design)
        # A relative path, as a user gives it.
        result = sweep(self.folder, "--design", "designs/lst.toml", "--prefix", "d")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sweep(self.folder, "--telescope", "LST", "--prefix", "s").returncode, 0)
        self.assertEqual(read(os.path.join(self.folder, "s.csv")), read(os.path.join(self.folder, "d.csv")))
        # A name with markup and a control character: the pictures stay
        # well-formed and show it as text, the terminal gets no escape.
        with open(os.path.join(self.folder, "designs", "rd.toml"), "w") as f:
            f.write(design.replace('name = "LSTN-design"', 'name = "R&D <b>scope</b> \\u001b[2J"'))
        result = sweep(self.folder, "--design", "designs/rd.toml", "--prefix", "r")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("\x1b", result.stdout)
        self.assertIn("Off-axis sweep of R&D <b>scope</b> \\x1b[2J along x", result.stdout)
        for picture in ("r.svg", "r_spots.svg"):
            root = ET.parse(os.path.join(self.folder, picture)).getroot()
            self.assertEqual(list(root.iter(SVG + "b")), [])
            self.assertIn("R&D <b>scope</b> \\x1b[2J", " ".join("".join(t.itertext()) for t in root.iter(SVG + "text")))

    def test_kept_path_files(self):
        result = sweep(self.folder, "--telescope", "LST", "--prefix", "s", "--keep", "--jobs", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder, "s_paths"))), ["LST_x0.csv", "LST_x1.csv"])


if __name__ == "__main__":
    SWEEP, BIN = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
