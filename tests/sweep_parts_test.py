#!/usr/bin/env python3
"""The sweep's parts on their own, imported from the package: the tick rule
against the table raylume_psf's follows, the command line's validators, the
angles, the tables, escaping, writing all outputs or none, the built-in
designs' names, the Slurm task's threads and script.

    sweep_parts_test.py TOOLS_FOLDER BIN_DIR
"""
import argparse
import csv
import importlib
import io
import os
import pkgutil
import subprocess
import sys
import tempfile
import tomllib
import unittest
import xml.etree.ElementTree as ET
from contextlib import redirect_stderr, redirect_stdout

TOOLS = BIN = None


class Parts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global raylume_sweep
        import raylume_sweep

    def test_importing_any_module_does_nothing_else(self):
        saved = sys.argv
        sys.argv = ["--jobs", "x"]  # read by none of them
        try:
            out, err = io.StringIO(), io.StringIO()
            with redirect_stdout(out), redirect_stderr(err):
                for module in pkgutil.iter_modules(raylume_sweep.__path__):
                    if module.name != "__main__":
                        importlib.import_module(f"raylume_sweep.{module.name}")
        finally:
            sys.argv = saved
        self.assertEqual((out.getvalue(), err.getvalue()), ("", ""))

    def test_the_tick_rule_follows_the_shared_table(self):
        from raylume_sweep.ticks import tick_label, ticks_between
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "ticks.csv")) as f:
            cases = list(csv.DictReader(f))
        self.assertGreater(len(cases), 10)
        for case in cases:
            with self.subTest(lo=case["lo"], hi=case["hi"]):
                values, step = ticks_between(float(case["lo"]), float(case["hi"]))
                self.assertEqual(values, [float(v) for v in case["ticks"].split()])
                self.assertEqual([tick_label(v, step) for v in values], case["labels"].split())

    def test_numbers_on_the_command_line_are_ascii(self):
        from raylume_sweep.command_line import fraction, real, whole_number
        accepted = [(whole_number, "007", 7), (whole_number, "18446744073709551615", 2**64 - 1),
                    (real, "-2", -2.0), (real, ".5", 0.5), (real, "1e3", 1000.0), (real, "+5.", 5.0),
                    (fraction, "1", 1.0)]
        for check, text, value in accepted:
            with self.subTest(check.__name__, text=text):
                self.assertEqual(check(text), value)
        refused = [(whole_number, "²"), (whole_number, "٣"), (whole_number, "0"), (whole_number, "18446744073709551616"),
                   (whole_number, "+1"), (whole_number, " 1"), (real, "١"), (real, "inf"), (real, "nan"),
                   (real, "1_0"), (real, "1e999"), (real, "0x1p3"), (real, ""), (fraction, "0"), (fraction, "1.5")]
        for check, text in refused:
            with self.subTest(check.__name__, text=text):
                with self.assertRaises(argparse.ArgumentTypeError):
                    check(text)

    def test_usage_errors_name_the_option(self):
        from raylume_sweep.command_line import read_options
        from raylume_sweep.errors import Failure
        cases = [(["--telescope", "LST", "--jobs", "²"], "--jobs: must be a whole number from 1 to"),
                 (["--telescope", "LST", "--prefix", "out/"], "--prefix: 'out/' names no file"),
                 (["--telescope", "LST", "--angles", "1,x"], "--angles: every angle must be a finite number, not 'x'"),
                 (["--telescope", "LST", "--design", "d.toml"], "--design: d.toml: no such design file"),
                 (["--axis", "z"], "--axis: invalid choice"),
                 ([], "give either --telescope NAME or --design FILE")]
        for argv, start in cases:
            with self.subTest(argv):
                with self.assertRaises(Failure) as refused:
                    read_options(argv)
                self.assertEqual(refused.exception.code, 2)
                self.assertTrue(str(refused.exception).startswith(start), str(refused.exception))
                self.assertNotIn("\n", str(refused.exception))

    def test_angles(self):
        from raylume_sweep.angles import angle_list
        from raylume_sweep.command_line import read_options
        from raylume_sweep.errors import Failure
        self.assertEqual(angle_list(read_options(["--telescope", "LST"])), [i * 0.25 for i in range(9)])
        self.assertEqual(angle_list(read_options(["--telescope", "LST", "--from", "0.1", "--to", "0.3", "--step", "0.1"])),
                         [0.1, 0.2, 0.3])
        self.assertEqual(angle_list(read_options(["--telescope", "LST", "--angles", "-1,1"])), [-1.0, 1.0])
        for argv in (["--angles", "1,1.0"], ["--from", "3", "--to", "1"], ["--to", "1e9", "--step", "1e-9"]):
            with self.subTest(argv):
                with self.assertRaises(Failure):
                    angle_list(read_options(["--telescope", "LST", *argv]))

    def test_every_text_in_a_picture_is_escaped_and_well_formed(self):
        from raylume_sweep import svg
        cases = {"R&D <b>scope</b>": "R&D <b>scope</b>", "esc \x1b[2J": "esc \\x1b[2J",
                 os.fsdecode(b"caf\xe9"): "caf\\xe9", "\ufffe": "\\ufffe", "quote \" '": "quote \" '"}
        for text, shown in cases.items():
            with self.subTest(text=text):
                element = ET.fromstring(svg.text(0, 0, text, "note", fill=text).encode("utf-8"))
                self.assertEqual(element.text, shown)
                self.assertEqual(element.get("fill"), shown)

    def test_tables_name_the_rms_and_keep_machine_friendly_columns(self):
        from raylume_sweep import tables
        measured = {"photons": 10, "status_counts": {"detected": 8}, "detected_fraction": 0.8,
                    "wavelength_nm": {"min": 400, "max": 400},
                    "spot": {"centroid_m": {"x": 0.3, "y": 0.4}, "rms_radius_m": 0.001, "containment_radius_m": 0.002,
                             "containment_diameter_m": 0.004, "frame": {"half_width_m": 0.003, "point_like": False},
                             "sample": {"x_m": [0.3], "y_m": [0.4]}},
                    "arrival": {"mean_ns": 200.0, "rms_ns": 0.25, "window_ns": 0.5}}
        rows = [tables.angle_row(1.0, measured), tables.angle_row(0.0, measured)]
        tables.add_angular_sizes(rows, "LSTN-design")
        self.assertAlmostEqual(rows[0].efl_m, 0.5 / 0.017455064928217585, places=9)
        self.assertEqual(rows[1].diameter_deg, rows[0].diameter_deg)  # 0 takes the nearest angle's EFL
        text = tables.csv_text(rows, 0.5)
        self.assertEqual(text.splitlines()[0], "angle_deg,photons,detected,detected_fraction,rms_radius_m,D50_m,"
                         "centroid_radius_m,efl_m,D50_mm,D50_deg,arrival_mean_ns,arrival_rms_ns,arrival_window_ns")
        markdown = tables.markdown_text(rows, 0.8, "X", "y").splitlines()
        self.assertEqual(markdown[2], "| angle (deg) | detected fraction | RMS radius (mm) | D80 (mm) | D80 (deg) | "
                                      "EFL (m) | arrival RMS (ns) |")
        self.assertEqual(markdown[5], "| 0 | 0.8000 | 1 | 4 | 0.008001 | – | 0.25 |")

    def test_outputs_are_written_all_or_none(self):
        from raylume_sweep import outputs
        from raylume_sweep.errors import Failure
        with tempfile.TemporaryDirectory() as folder:
            old = os.path.join(folder, "s.csv")
            with open(old, "w") as f:
                f.write("the previous run\n")
            texts = {old: "new\n", os.path.join(folder, "gone", "s.md"): "new\n"}
            with self.assertRaises(Failure) as failed:
                outputs.write_all(texts)
            self.assertEqual(str(failed.exception), f"cannot write {folder}/gone/s.md: No such file or directory")
            self.assertEqual(os.listdir(folder), ["s.csv"])
            with open(old) as f:
                self.assertEqual(f.read(), "the previous run\n")
            outputs.write_all({old: "new\n"})
            self.assertEqual(os.listdir(folder), ["s.csv"])

    def test_the_built_in_names_are_the_designs_own(self):
        from raylume_sweep import designs
        trace = os.path.join(BIN, "raylume_trace")
        if not os.access(trace, os.X_OK):
            self.skipTest("raylume_trace is not built (no toml++)")
        for design in designs.BUILT_IN:
            for alias in (design.short, design.short.lower(), design.name):
                with self.subTest(alias):
                    printed = subprocess.run([trace, "--print-design", alias], capture_output=True, check=True).stdout
                    self.assertEqual(tomllib.loads(printed.decode())["name"], design.name)
                    self.assertIs(designs.built_in(alias), design)

    def test_a_slurm_task_traces_on_the_cpus_it_was_given(self):
        from raylume_sweep.node_task import task_threads
        for environment, threads in (({}, 1), ({"SLURM_CPUS_PER_TASK": "4"}, 4), ({"SLURM_CPUS_PER_TASK": "٣"}, 1),
                                     ({"SLURM_CPUS_PER_TASK": "0"}, 1), ({"SLURM_CPUS_PER_TASK": "2000"}, 1)):
            with self.subTest(environment):
                self.assertEqual(task_threads(environment), threads)

    def test_the_job_script_quotes_every_path(self):
        from raylume_sweep.slurm import job_script
        script = job_script("/shared/it's $HOME/tasks.json")
        self.assertIn("-m raylume_sweep.node_task '/shared/it'\"'\"'s $HOME/tasks.json' \"$SLURM_ARRAY_TASK_ID\"",
                      script)


if __name__ == "__main__":
    TOOLS, BIN = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    sys.path.insert(0, TOOLS)
    unittest.main(argv=sys.argv[:1], verbosity=2)
