#!/usr/bin/env python3
"""The off-axis sweep writes its table, plots and Markdown, names the design as
the design does, and cleans up after itself; its plate scales, best focus and
through-focus series agree with the optics of a paraboloid and a sphere,
worked out here.

    sweep_test.py SWEEP BIN_DIR
"""
import csv
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

import terminal_support

SWEEP = BIN = None
SVG = "{http://www.w3.org/2000/svg}"


def sweep(folder, *args, umask=None):
    return subprocess.run([sys.executable, SWEEP, "--angles", "0,1", "--photons", "2000", "--bin", BIN, *args],
                          cwd=folder, capture_output=True, text=True, timeout=300,
                          preexec_fn=None if umask is None else lambda: os.umask(umask))


def on_terminal(folder, *args, columns=0):
    """Runs the sweep with standard error on a terminal (of that width, or one
    that does not say) and standard output on a pipe: its exit code, what the
    terminal showed, and the output."""
    process, shown = terminal_support.on_terminal([sys.executable, SWEEP, "--bin", BIN, *args], columns=columns,
                                                  cwd=folder, stdout=subprocess.PIPE)
    out = process.stdout.read().decode()
    process.stdout.close()
    return process.wait(60), shown, out


def read(path):
    with open(path) as f:
        return f.read()


def table(path):
    with open(path) as f:
        return list(csv.DictReader(f))


def write_design(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def print_design(telescope):
    return subprocess.run([os.path.join(BIN, "raylume_trace"), "--print-design", telescope], capture_output=True,
                          text=True, check=True).stdout


def paraboloid(focal_length_m, diameter_m):
    """A design file: a paraboloid z = r^2 / (4 f), its focal plane at f."""
    return f"""name = "paraboloid f/{focal_length_m / diameter_m:g}"
[primary]
outer_radius_m = {diameter_m / 2!r}
inner_radius_m = 0.0
vertex_z_m = 0.0
[primary.sag]
norm_radius_m = 1.0
c1 = {1 / (4 * focal_length_m)!r}
[focal_plane]
z_m = {focal_length_m!r}
radius_m = 2.0
"""


def with_disc(design, height_m, radius_m):
    """The design with a disc across the axis at that height."""
    return design + f"""[[obscuration]]
kind = "disc"
center_z_m = {height_m!r}
radius_m = {radius_m!r}
"""


def sphere(radius_m, aperture_radius_m):
    """A design file: a spherical mirror, its focal plane at the paraxial focus
    R / 2."""
    return f"""name = "sphere R{radius_m:g} h{aperture_radius_m:g}"
[primary]
outer_radius_m = {aperture_radius_m!r}
inner_radius_m = 0.0
vertex_z_m = 0.0
sphere_radius_m = {radius_m!r}
[focal_plane]
z_m = {radius_m / 2!r}
radius_m = 1.0
"""


def sphere_spot_moments(radius_m, aperture_radius_m, rings=100000):
    """The spot of a sphere on axis, its pupil filled evenly, as the exact
    reflection gives it: a ray at height h meets the mirror at
    z_m = R - sqrt(R^2 - h^2), leaves it at twice the angle of incidence
    asin(h / R) to the axis, and so lies at r(z) = a - b z from the axis in
    the plane at height z, with b = tan(2 asin(h / R)) and a = h + z_m b.
    The mean of r^2 over the pupil (weight h dh), a quadratic in z:
    returns its coefficients <a^2>, <a b>, <b^2>."""
    aa = ab = bb = total = 0.0
    for i in range(rings):
        h = (i + 0.5) / rings * aperture_radius_m
        b = math.tan(2 * math.asin(h / radius_m))
        a = h + (radius_m - math.sqrt(radius_m ** 2 - h ** 2)) * b
        aa, ab, bb, total = aa + h * a * a, ab + h * a * b, bb + h * b * b, total + h
    return aa / total, ab / total, bb / total


def sphere_rms_m(moments, z):
    aa, ab, bb = moments
    return math.sqrt(aa - 2 * z * ab + z * z * bb)


class Sweep(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def test_the_tables_and_pictures_of_a_built_in_design(self):
        result = sweep(self.folder, "--telescope", "LST", "--prefix", "s")
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = table(os.path.join(self.folder, "s.csv"))
        self.assertEqual([r["angle_deg"] for r in rows], ["0", "1"])
        self.assertLess(float(rows[0]["rms_radius_m"]), 1e-9)
        # The beam fills the paraboloid at every angle: all of it is detected.
        self.assertEqual([float(r["detected_fraction"]) for r in rows], [1.0, 1.0])
        self.assertEqual([r["obscured_fraction"] for r in rows], ["0", "0"])
        self.assertGreater(float(rows[1]["D80_m"]), 0.01)
        # D80 in degrees by the chief ray's plate scale, on the axis by the
        # paraxial focal length; on axis every photon arrives at once.
        self.assertEqual([r["centroid_efl_m"] for r in rows][0], "")
        for r, focal_length in ((rows[0], rows[0]["paraxial_focal_length_m"]), (rows[1], rows[1]["chief_ray_scale_m"])):
            expected_deg = math.degrees(math.atan(float(r["D80_m"]) / float(focal_length)))
            self.assertLess(abs(float(r["D80_deg_by_chief_ray_scale"]) - expected_deg), 1e-5 * expected_deg)
        self.assertLess(float(rows[0]["arrival_rms_ns"]), 1e-9)
        self.assertGreater(float(rows[1]["arrival_rms_ns"]), 1e-3)
        markdown = read(os.path.join(self.folder, "s.md"))
        self.assertTrue(markdown.startswith("Off-axis sweep of LSTN-design along x, 2000 photons per angle."), markdown)
        self.assertIn("| D80 (deg, by chief-ray scale) | chief-ray scale (m) | distortion (%) | centroid EFL (m) | "
                      "arrival RMS (ns) |", markdown)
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
        # The built-in design is traced as --print-design writes it, with the
        # beam filling the primary.
        design = print_design("LST").replace('beam = "axis"\n', 'beam = "filled"\n')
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

    def test_on_axis_the_numbers_are_raylume_vadis(self):
        # On the axis the filled beam is raylume_vadi's: the same path file,
        # so the same measures, for every built-in design.
        for telescope in ("LST", "MST", "SST", "SCT"):
            with self.subTest(telescope):
                result = sweep(self.folder, "--telescope", telescope, "--angles", "0", "--prefix", telescope)
                self.assertEqual(result.returncode, 0, result.stderr)
                row = table(os.path.join(self.folder, f"{telescope}.csv"))[0]
                paths = os.path.join(self.folder, "v.csv")
                subprocess.run([os.path.join(BIN, "raylume_vadi"), "--telescope", telescope, "--photons", "2000",
                                "--output", paths], check=True, capture_output=True)
                subprocess.run([os.path.join(BIN, "raylume_psf"), paths, "--json", paths + ".json"], check=True,
                               capture_output=True)
                with open(paths + ".json") as f:
                    measured = json.load(f)
                self.assertEqual(row["detected"], str(measured["status_counts"]["detected"]))
                self.assertEqual(float(row["rms_radius_m"]), float(f"{measured['spot']['rms_radius_m']:.6g}"))
                self.assertEqual(float(row["D80_m"]), float(f"{measured['spot']['containment_diameter_m']:.6g}"))
                os.remove(paths)
                os.remove(paths + ".json")

    def test_the_plate_scales_of_a_paraboloid(self):
        # The chief ray lands at f tan(angle): its plate scale is f to 6
        # digits, and so is the paraxial focal length. The centroid adds the
        # coma's shift, f (1 + 1 / (16 F^2)) to third order in 1/F; the next
        # order is below 1 / (100 F^4) of f for these mirrors.
        for focal_length, diameter in ((28.0, 23.0), (28.0, 7.0)):
            ratio = focal_length / diameter
            with self.subTest(f"f/{ratio:g}"):
                design = write_design(self.folder, "p.toml", paraboloid(focal_length, diameter))
                result = sweep(self.folder, "--design", design, "--angles", "0,0.25,1", "--photons", "20000",
                               "--prefix", "p")
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = table(os.path.join(self.folder, "p.csv"))
                for r in rows:
                    self.assertEqual(float(r["paraxial_focal_length_m"]), focal_length)
                    self.assertEqual(float(r["detected_fraction"]), 1.0)
                for r in rows[1:]:
                    self.assertEqual(float(r["chief_ray_scale_m"]), focal_length, r["angle_deg"])
                    self.assertLess(abs(float(r["distortion"])), 1e-6)
                    third_order = focal_length * (1 + 1 / (16 * ratio ** 2))
                    self.assertLess(abs(float(r["centroid_efl_m"]) / third_order - 1), 1 / (100 * ratio ** 4),
                                    r["angle_deg"])

    def test_the_effective_area_and_the_loss_to_obscurations(self):
        # The beam fills the paraboloid: its area across is pi R^2 cos(angle),
        # all of it detected with a throughput of 1. A disc of radius a above
        # the focus, out of the reflected light's way, takes a^2 / R^2 of it
        # at every angle (its shadow stays on the mirror), to the sampling of
        # the beam: a few photons.
        photons = 20000
        for disc in (None, 2.0):
            with self.subTest(disc=disc):
                design = paraboloid(28.0, 23.0)
                if disc is not None:
                    design = with_disc(design, 30.0, disc)
                path = write_design(self.folder, "a.toml", design)
                result = sweep(self.folder, "--design", path, "--angles", "0,1,2", "--photons", str(photons),
                               "--prefix", "a")
                self.assertEqual(result.returncode, 0, result.stderr)
                blocked = 0.0 if disc is None else disc ** 2 / 11.5 ** 2
                for r in table(os.path.join(self.folder, "a.csv")):
                    beam_area = math.pi * 11.5 ** 2 * math.cos(math.radians(float(r["angle_deg"])))
                    self.assertLessEqual(abs(float(r["obscured_fraction"]) - blocked), 3 / photons)
                    self.assertEqual(r["collected_fraction"], r["detected_fraction"])
                    self.assertEqual(float(r["effective_area_m2"]),
                                     float(f"{beam_area * float(r['collected_fraction']):.6g}"))
                    self.assertLessEqual(abs(float(r["effective_area_m2"]) / beam_area - (1 - blocked)), 3 / photons)

    def test_the_best_focus_of_a_sphere(self):
        # A sphere's least-RMS focus: to third order 2/3 of the longitudinal
        # aberration LA = h^2 / (4 R) from the paraxial focus R / 2, with an
        # RMS radius of TSA / 6 (TSA = h^3 / (2 R^2)), which a slow sphere
        # keeps to (h/R)^2, about 0.1%. At f/1.33 (the MST) higher orders move
        # it by 3%: there the answer is the exact one, the least of the
        # pupil's mean r^2, a quadratic in z, at <a b> / <b^2>. Either to the
        # search's micrometre and the sampling of the pupil.
        for radius, aperture, exact in ((32.0, 1.0, False), (32.0, 6.0, True)):
            with self.subTest(radius=radius, aperture=aperture):
                design = write_design(self.folder, "s.toml", sphere(radius, aperture))
                result = sweep(self.folder, "--design", design, "--angles", "0", "--photons", "20000", "--prefix",
                               "b", "--best-focus")
                self.assertEqual(result.returncode, 0, result.stderr)
                row = table(os.path.join(self.folder, "b.csv"))[0]
                moments = sphere_spot_moments(radius, aperture)
                if exact:
                    z, tolerance = moments[1] / moments[2], 2e-6
                    rms = sphere_rms_m(moments, z)
                else:
                    longitudinal = aperture ** 2 / (4 * radius)
                    z, tolerance = radius / 2 - 2 / 3 * longitudinal, 0.003 * longitudinal
                    rms = aperture ** 3 / (2 * radius ** 2) / 6
                self.assertLess(abs(float(row["best_focus_z_m"]) - z), tolerance)
                self.assertLess(abs(float(row["best_focus_rms_radius_m"]) / rms - 1), 0.003)
                self.assertEqual(float(row["best_focus_defocus_m"]), float(f"{float(row['best_focus_z_m']) - radius / 2:.6g}"))
                self.assertIn("Best focus: the focal-plane height of least RMS radius at each angle.",
                              read(os.path.join(self.folder, "b.md")))

    def test_through_focus_follows_the_spheres_quadratic(self):
        # Through focus, each plane's RMS radius is the root of the pupil's
        # mean r^2 at its height, to the sampling of the pupil.
        result = sweep(self.folder, "--telescope", "MST", "--angles", "0", "--through-focus", "15.7,16.05,0.05",
                       "--photons", "20000", "--prefix", "f")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.folder)), ["f.csv", "f.md", "f.svg"])
        rows = table(os.path.join(self.folder, "f.csv"))
        self.assertEqual([r["focal_plane_z_m"] for r in rows], ["15.7", "15.75", "15.8", "15.85", "15.9", "15.95", "16",
                                                              "16.05"])
        moments = sphere_spot_moments(32.0, 6.0)
        for r in rows:
            z = float(r["focal_plane_z_m"])
            self.assertEqual(float(r["defocus_m"]), float(f"{z - 16:.6g}"))
            self.assertLess(abs(float(r["rms_radius_m"]) / sphere_rms_m(moments, z) - 1), 1e-5, z)
        markdown = read(os.path.join(self.folder, "f.md"))
        self.assertTrue(markdown.startswith("Through focus: MSTx-NectarCam at 0 degrees along x, 20000 photons per "
                                            "focal plane; the design's focal plane at z = 16 m."), markdown)
        self.assertIn("Least RMS radius of these planes: ", markdown)
        self.assertIn(" mm at z = 15.8 m.", markdown)
        picture = ET.parse(os.path.join(self.folder, "f.svg")).getroot()
        self.assertIn("MSTx-NectarCam: through focus at 0° along x",
                      " ".join("".join(t.itertext()) for t in picture.iter(SVG + "text")))

    def test_progress_shows_on_a_terminal_alone(self):
        args = ["--telescope", "SST", "--angles", "0,0.5,1", "--photons", "200000", "--jobs", "1", "--prefix", "p"]
        code, shown, out = on_terminal(self.folder, *args)
        self.assertEqual(code, 0, shown)
        # One line redrawn in place, and cleared at the end: nothing of it
        # stays on the screen, nor reaches the table on standard output.
        self.assertRegex(shown, r"^\r\x1b\[K0 of 3 angles done · running 0° · 2 waiting")
        self.assertTrue(shown.endswith("\r\x1b[K"), repr(shown[-80:]))
        self.assertEqual(shown.count("\n"), 0, repr(shown))
        self.assertNotIn("traced", shown)  # the tracers' own progress stays with them
        self.assertNotIn("\x1b", out)
        self.assertTrue(out.startswith("Off-axis sweep of SSTS-design"), out)
        # Quiet, or standard error not a terminal: nothing at all.
        # A narrow terminal: the line is cut to its width, never wrapped.
        code, shown, out = on_terminal(self.folder, *args, columns=30)
        self.assertEqual(code, 0, shown)
        lines = shown.split("\r\x1b[K")
        self.assertEqual(lines[1], "0 of 3 angles done · running ")
        self.assertLessEqual(max(len(line) for line in lines), 29)
        code, shown, out = on_terminal(self.folder, *args, "--quiet")
        self.assertEqual((code, shown), (0, ""))
        result = sweep(self.folder, *args)
        self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_kept_path_files(self):
        result = sweep(self.folder, "--telescope", "LST", "--prefix", "s", "--keep", "--jobs", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(os.path.join(self.folder, "s_paths"))), ["LST_x0.csv", "LST_x1.csv"])


if __name__ == "__main__":
    SWEEP, BIN = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
