#!/usr/bin/env python3
"""The sweep's parts on their own, imported from the package: the tick rule
against the table raylume_psf's follows, the command line's validators, the
angles and focal-plane heights, the tables, escaping, writing all outputs or
none, the built-in designs as the tracer prints them, the best-focus search,
the judgement of a stream, the progress line's words, the Slurm task's
threads and script.

    sweep_parts_test.py TOOLS_FOLDER BIN_DIR
"""
import argparse
import csv
import os
import math
import pkgutil
import signal
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

TOOLS = BIN = None


class Parts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global raylume_sweep
        import raylume_sweep

    def test_importing_any_module_does_nothing_else(self):
        # Each in an interpreter of its own: here most are imported already.
        for module in pkgutil.iter_modules(raylume_sweep.__path__):
            if module.name != "__main__":
                with self.subTest(module.name):
                    imported = subprocess.run([sys.executable, "-c", f"import raylume_sweep.{module.name}",
                                               "--jobs", "x"],  # an argument read by none of them
                                              env={**os.environ, "PYTHONPATH": TOOLS}, capture_output=True,
                                              text=True, timeout=60)
                    self.assertEqual((imported.returncode, imported.stdout, imported.stderr), (0, "", ""))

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
                 (["--telescope", "LST", "--through-focus", "16,15,0.1"],
                  "--through-focus: the range is empty: FROM (16) lies above TO (15)"),
                 (["--telescope", "LST", "--through-focus", "15,16,0"], "--through-focus: STEP must be greater than 0"),
                 (["--telescope", "LST", "--through-focus", "15,16"], "--through-focus: must be FROM,TO,STEP in metres"),
                 (["--telescope", "LST", "--through-focus", "15,x,1"], "--through-focus: must be three finite numbers"),
                 (["--telescope", "LST", "--through-focus", "15,16,0.1", "--angles", "0,1"],
                  "--through-focus: measures one angle; give it as --angles A (default 0)"),
                 (["--telescope", "LST", "--through-focus", "15,16,0.1", "--to", "1"],
                  "--through-focus: measures one angle"),
                 (["--telescope", "LST", "--through-focus", "15,16,0.1", "--best-focus"],
                  "--through-focus and --best-focus: give one of them"),
                 (["--telescope", "LST", "--focus-by", "rms"], "--focus-by goes with --best-focus"),
                 (["--telescope", "LST", "--best-focus", "--focus-by", "d80"], "--focus-by: invalid choice"),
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

    def test_focal_plane_heights(self):
        from raylume_sweep.angles import focus_positions
        from raylume_sweep.command_line import read_options
        from raylume_sweep.errors import Failure
        cases = [("15.8,16,0.1", [15.8, 15.9, 16.0]), ("-1,-1,1", [-1.0]), ("0,0.3,0.1", [0.0, 0.1, 0.2, 0.3]),
                 ("0,999,1", [float(i) for i in range(1000)])]
        for text, heights in cases:
            with self.subTest(text):
                self.assertEqual(focus_positions(read_options(["--telescope", "MST", "--through-focus", text])), heights)
        # The 1001st height, or a step below what tells heights apart.
        for text in ("0,1000,1", "0,999.6,1", "0,1e-10,1e-12", "0,1e300,1e-300"):
            with self.subTest(text):
                with self.assertRaises(Failure) as refused:
                    focus_positions(read_options(["--telescope", "MST", "--through-focus", text]))
                self.assertEqual(refused.exception.code, 2)

    def test_every_text_in_a_picture_is_escaped_and_well_formed(self):
        from raylume_sweep import svg
        cases = {"R&D <b>scope</b>": "R&D <b>scope</b>", "esc \x1b[2J": "esc \\x1b[2J",
                 os.fsdecode(b"caf\xe9"): "caf\\xe9", "\ufffe": "\\ufffe", "quote \" '": "quote \" '"}
        for text, shown in cases.items():
            with self.subTest(text=text):
                element = ET.fromstring(svg.text(0, 0, text, "note", fill=text).encode("utf-8"))
                self.assertEqual(element.text, shown)
                self.assertEqual(element.get("fill"), shown)

    def test_tables_name_the_rms_and_the_focal_lengths_and_keep_machine_friendly_columns(self):
        from raylume_sweep import tables
        measured = {"photons": 10, "status_counts": {"detected": 8, "blocked_obscurer": 1}, "detected_fraction": 0.8,
                    "collected_fraction": 0.75, "effective_area": {"beam_area_m2": 40.0, "area_m2": 30.0},
                    "wavelength_nm": {"min": 400, "max": 400},
                    "spot": {"centroid_m": {"x": 0.3, "y": 0.4}, "rms_radius_m": 0.001, "containment_radius_m": 0.002,
                             "containment_diameter_m": 0.004, "frame": {"half_width_m": 0.003, "point_like": False},
                             "sample": {"x_m": [0.3], "y_m": [0.4]}},
                    "arrival": {"mean_ns": 200.0, "rms_ns": 0.25, "window_ns": 0.5}}
        tan1 = 0.017455064928217585  # tan(1 degree)
        traced = {"paraxial_focal_length_m": 25.0, "chief_ray_landing_m": {"x_m": 0.45, "y_m": 0.0, "z_m": 25.0}}
        on_axis = {"paraxial_focal_length_m": 25.0, "chief_ray_landing_m": {"x_m": 0.0, "y_m": 0.0, "z_m": 25.0}}
        rows = [tables.angle_row(1.0, {"psf": measured, "trace": traced}),
                tables.angle_row(0.0, {"psf": measured, "trace": on_axis, "best_focus": None})]
        self.assertAlmostEqual(rows[0].centroid_efl_m, 0.5 / tan1, places=9)
        self.assertAlmostEqual(rows[0].chief_ray_scale_m, 0.45 / tan1, places=9)
        self.assertAlmostEqual(rows[0].distortion, 0.45 / tan1 / 25.0 - 1, places=12)
        self.assertEqual(rows[0].obscured_fraction, 0.1)
        # D80 on the sky by the chief ray's plate scale; on the axis by the
        # paraxial focal length, its limit there.
        self.assertAlmostEqual(rows[0].diameter_deg, math.degrees(math.atan(0.004 / (0.45 / tan1))), places=12)
        self.assertAlmostEqual(rows[1].diameter_deg, math.degrees(math.atan(0.004 / 25.0)), places=12)
        self.assertEqual((rows[1].centroid_efl_m, rows[1].chief_ray_scale_m, rows[1].distortion), (None, None, None))
        text = tables.csv_text(rows, 0.5)
        self.assertEqual(text.splitlines()[0], "angle_deg,photons,detected,detected_fraction,obscured_fraction,"
                         "collected_fraction,effective_area_m2,rms_radius_m,D50_m,centroid_radius_m,centroid_efl_m,chief_ray_radius_m,chief_ray_scale_m,"
                         "paraxial_focal_length_m,distortion,D50_mm,D50_deg_by_chief_ray_scale,arrival_mean_ns,"
                         "arrival_rms_ns,arrival_window_ns")
        markdown = tables.markdown_text(rows, 0.8, "X", "y").splitlines()
        self.assertEqual(markdown[2], "| angle (deg) | detected fraction | obscured | effective area (m²) | "
                                      "RMS radius (mm) | D80 (mm) | "
                                      "D80 (deg, by chief-ray scale) | chief-ray scale (m) | distortion (%) | "
                                      "centroid EFL (m) | arrival RMS (ns) |")
        self.assertEqual(markdown[5], "| 0 | 0.8000 | 0.1000 | 30 | 1 | 4 | 0.009167 | – | – | – | 0.25 |")
        # With a best focus, its columns; without, none of them.
        found = {"by": "rms", "focal_plane_z_m": 24.99, "defocus_m": -0.01, "planes": 30,
                 "psf": {**measured, "spot": {"rms_radius_m": 0.0005, "containment_diameter_m": 0.0015}}}
        focused = tables.angle_row(1.0, {"psf": measured, "trace": traced, "best_focus": found})
        self.assertEqual(tables.csv_text([focused], 0.8).splitlines()[0].split(",")[-4:],
                         ["best_focus_z_m", "best_focus_defocus_m", "best_focus_rms_radius_m", "best_focus_D80_m"])
        self.assertTrue(tables.markdown_text([focused], 0.8, "X", "x", "rms").splitlines()[2].endswith(
            "| best focus z (m) | RMS there (mm) | D80 there (mm) |"))

    def test_a_spots_label_fits_its_panel(self):
        # The label names the angle, the design and the wavelength; a design
        # name too long for one line goes on a line of its own in every panel.
        from raylume_sweep import pictures, tables
        measured = {"photons": 10, "status_counts": {"detected": 10}, "detected_fraction": 1.0,
                    "wavelength_nm": {"min": 400, "max": 400}, "spot": None, "arrival": None}
        traced = {"paraxial_focal_length_m": 5.0, "chief_ray_landing_m": None}
        rows = [tables.angle_row(a, {"psf": measured, "trace": traced}) for a in (0.0, 1.75)]
        for name, lines in (("LSTN-design", [["0° · LSTN-design · 400 nm"], ["1.75° · LSTN-design · 400 nm"]]),
                            ("SCTS-design, focused", [["0° · 400 nm", "SCTS-design, focused"],
                                                      ["1.75° · 400 nm", "SCTS-design, focused"]])):
            with self.subTest(name):
                root = ET.fromstring(pictures.spots_svg(rows, "D80", name, "x"))
                texts = ["".join(t.itertext()) for t in root.iter("{http://www.w3.org/2000/svg}text")
                         if t.get("class") == "label"]
                self.assertEqual(texts, [line for panel in lines for line in panel])
                self.assertTrue(all(pictures.label_width(t) <= 220 for t in texts), texts)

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

    def test_a_built_in_design_is_the_printed_one_with_a_filled_beam(self):
        from raylume_sweep import designs
        from raylume_sweep.context import SweepContext
        from raylume_sweep.errors import Failure
        trace = os.path.join(BIN, "raylume_trace")
        for alias, name in (("LST", "LSTN-design"), ("lst", "LSTN-design"), ("MSTx-NectarCam", "MSTx-NectarCam"),
                            ("SST", "SSTS-design"), ("sct", "SCTS-design")):
            with self.subTest(alias):
                printed = subprocess.run([trace, "--print-design", alias], capture_output=True, text=True,
                                         check=True).stdout
                with SweepContext() as context:
                    design = designs.built_in_design(context, trace, alias)
                self.assertEqual(design.name, name)
                self.assertEqual(design.text, printed.replace('\nbeam = "axis"\n', '\nbeam = "filled"\n'))
                self.assertNotEqual(design.text, printed)
        with SweepContext() as context:
            with self.assertRaises(Failure) as refused:
                designs.built_in_design(context, trace, "XYZ")
        self.assertEqual((refused.exception.code, str(refused.exception)),
                         (2, "--telescope: must be one of LST, MST, SST, SCT"))
        # A printed design whose beam is not where the sweep looks for it is
        # said, never traced as it stands.
        for text in ("name = \"x\"\n", 'beam = "axis"\nbeam = "axis"\n'):
            with self.subTest(text):
                with self.assertRaises(Failure):
                    designs.with_filled_beam(text, "X")

    def test_the_least_of_a_figure_is_found_to_a_micrometre(self):
        from raylume_sweep import focus
        # (figure, start, first step, limits, where its least lies): an RMS
        # radius rises as a hyperbola from its least, a containment diameter
        # more like a V; the least may lie at the start, far away, or below.
        cases = [
            ("hyperbola above", lambda z: math.hypot(0.02, 0.4 * (z - 15.8069)), 16.0, 0.1, (-1000, 58), 15.8069),
            ("hyperbola below", lambda z: math.hypot(0.02, 0.4 * (z + 3.25)), 2.0, 0.01, (-1000, 58), -3.25),
            ("V", lambda z: 0.04 + abs(z - 15.823), 16.0, 0.1, (-1000, 58), 15.823),
            ("at the start", lambda z: 1e-12 + abs(z - 28.0), 28.0, 1e-6, (-1000, 58), 28.0),
            ("nothing beyond a height", lambda z: (z - 5.0) ** 2 if z < 5.2 else math.inf, 4.0, 0.5, (-1000, 58), 5.0),
        ]
        for name, figure, start, step, (lowest, highest), expected in cases:
            with self.subTest(name):
                found, value = focus.least(figure, start, step, lowest, highest)
                self.assertLess(abs(found - expected), focus.TOLERANCE_M)
                self.assertEqual(value, figure(found))
        refused = [("falls to the edge", lambda z: -z, 0.0, 1.0, (-1000, 58)),
                   ("nothing at the start", lambda z: math.inf, 0.0, 1.0, (-1000, 58))]
        for name, figure, start, step, (lowest, highest) in refused:
            with self.subTest(name):
                with self.assertRaises(focus.NoLeast):
                    focus.least(figure, start, step, lowest, highest)

    def test_the_first_step_is_a_defocus_the_size_of_the_spot(self):
        from raylume_sweep import focus
        # A spot of 0.02 m in a beam converging from a radius of 6 m over 16 m
        # doubles over 0.02 * 16 / 6 m; a point-like spot starts at the
        # search's tolerance; without a focal length the slope is taken as 1/2.
        for figure, focal, radius, step in ((0.02, 16.0, 6.0, 0.02 * 16 / 6), (1e-15, 28.0, 11.5, focus.TOLERANCE_M),
                                            (0.01, None, 6.0, 0.02), (math.inf, 16.0, 6.0, focus.TOLERANCE_M)):
            with self.subTest(figure=figure, focal=focal):
                self.assertAlmostEqual(focus.first_step_m(figure, focal, radius), step, places=15)

    def test_a_stream_is_judged_by_the_side_that_failed(self):
        from raylume_sweep.context import Finished
        from raylume_sweep.errors import Failure
        from raylume_sweep.measure import judge_stream
        ok, pipe = Finished(0, "", ""), Finished(-signal.SIGPIPE, "", "")
        traced_badly = Finished(1, "", "Cannot write -\n")
        killed = Finished(-signal.SIGKILL, "", "")
        refused = Finished(1, "", "standard input:7: malformed row: unknown status 'x'\n")
        cases = [(ok, ok, None),
                 (pipe, refused, "raylume_psf at 1 degrees: standard input:7: malformed row: unknown status 'x'"),
                 (traced_badly, refused, "raylume_trace at 1 degrees: Cannot write -"),
                 (killed, ok, "raylume_trace at 1 degrees: ended by SIGKILL"),
                 (ok, refused, "raylume_psf at 1 degrees: standard input:7: malformed row: unknown status 'x'"),
                 (pipe, ok, "raylume_psf at 1 degrees: stopped reading the paths before their end")]
        for tracer, psf, message in cases:
            with self.subTest(tracer=tracer.returncode, psf=psf.returncode):
                if message is None:
                    judge_stream(tracer, psf, "at 1 degrees")
                    continue
                with self.assertRaises(Failure) as failed:
                    judge_stream(tracer, psf, "at 1 degrees")
                self.assertEqual(str(failed.exception), message)

    def test_the_progress_line_names_runs_done_running_and_waiting(self):
        from raylume_sweep.measure import AngleRun
        from raylume_sweep.progress import local_text, slurm_text
        common = dict(tracer="t", psf="p", design="d", label="l", axis="x", photons=1, fraction=0.8, folder="/w",
                      keep=False)
        angles = [AngleRun(index=i, angle=a, **common) for i, a in enumerate((0, 0.25, 0.5, 0.75, 1, 1.25, 1.5))]
        planes = [AngleRun(index=i, angle=0, focal_plane_z_m=z, **common) for i, z in enumerate((15.8, 15.9))]
        cases = [
            (local_text(angles, {0: {}, 1: {}}, {2: 1, 3: 14}),
             "2 of 7 angles done · running 0.5°, 0.75° (focus: 14 planes) · 3 waiting"),
            (local_text(angles, {}, {i: 1 for i in range(6)}),
             "0 of 7 angles done · running 0°, 0.25°, 0.5°, 0.75° and 2 more · 1 waiting"),
            (local_text(planes, {0: {}, 1: {}}, {}), "2 of 2 focal planes done"),
            (slurm_text("42", angles, {1: "RUNNING", 2: "RUNNING", 5: "PENDING", 6: "PENDING"}),
             "Slurm job 42: 3 of 7 angles done · running 0.25°, 0.5° · 2 pending"),
            (slurm_text("7", planes, {0: "COMPLETING"}), "Slurm job 7: 1 of 2 focal planes done · 1 completing"),
        ]
        for text, expected in cases:
            with self.subTest(expected):
                self.assertEqual(text, expected)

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
