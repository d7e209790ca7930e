#!/usr/bin/env python3
"""raylume_psf's picture and JSON are well-formed documents with the expected
parts, whatever bytes the file name or the title holds.

    psf_svg_test.py RAYLUME_VADI RAYLUME_PSF
"""
import json
import math
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
VADI = PSF = None


def texts_of(root):
    return " ".join("".join(t.itertext()) for t in root.iter(SVG + "text"))


class PsfDocuments(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.folder = self.scratch.name

    def tearDown(self):
        self.scratch.cleanup()

    def trace(self, name, *args):
        os.makedirs(os.path.join(self.folder, os.path.dirname(name)) or self.folder, exist_ok=True)
        subprocess.run([VADI, "--output", name, *args], cwd=self.folder, check=True, stdout=subprocess.DEVNULL)

    def psf(self, *args):
        return subprocess.run([PSF, *args], cwd=self.folder, check=True, capture_output=True).stdout

    def test_the_picture_has_its_parts(self):
        # A long path with characters XML must escape goes into the title.
        name = os.path.join(*["sst<&>" + "x" * 100] * 6, "paths.csv")
        self.trace(name, "--telescope", "SST", "--photons", "3000")
        self.psf(name, "--svg", "sst.svg")
        root = ET.parse(os.path.join(self.folder, "sst.svg")).getroot()
        self.assertEqual(root.tag, SVG + "svg")
        texts = texts_of(root)
        for part in ("Spot diagram", "Side view", "(mm)", "detected (", "missed_screen (", "80% radius", " mm",
                     "PSF of " + name, "photons of 400.0 nm", "Arrival times", "shortest window", "Encircled energy",
                     "of the photons within", "Incidence on the focal plane", "angle to the z axis (deg)",
                     "light at the camera", "collected: "):
            with self.subTest(part):
                self.assertIn(part, texts)
        self.assertGreater(len(list(root.iter(SVG + "circle"))), 100)
        self.assertGreater(len(list(root.iter(SVG + "polyline"))), 100)
        # Every drawn spot point lies inside the spot frame, the first framed rect.
        frame = next(r for r in root.iter(SVG + "rect") if r.get("stroke") == "#333333")
        left, top = float(frame.get("x")), float(frame.get("y"))
        right, bottom = left + float(frame.get("width")), top + float(frame.get("height"))
        points = [c for g in root.iter(SVG + "g") if g.get("fill") == "#0072B2" for c in g.iter(SVG + "circle")]
        self.assertTrue(points)
        for c in points:
            self.assertTrue(left <= float(c.get("cx")) <= right and top <= float(c.get("cy")) <= bottom)

    def test_any_bytes_in_a_name_or_title_give_well_formed_documents(self):
        name = os.fsdecode(b"caf\xe9 \xed\xa0\x80 R&D <b>scope</b>.csv")
        self.trace(name, "--telescope", "LST", "--photons", "300", "--field-x-deg", "1")
        for title in ("R&D <b>scope</b> \x1b[2J", os.fsdecode(b"\xff\xfe <script>alert(1)</script>"), None):
            with self.subTest(title=title):
                extra = [] if title is None else ["--title", title]
                self.psf(name, "--svg", "p.svg", "--json", "p.json", *extra)
                root = ET.parse(os.path.join(self.folder, "p.svg")).getroot()
                self.assertEqual(list(root.iter(SVG + "script")) + list(root.iter(SVG + "b")), [])
                texts = texts_of(root)
                if title is None:
                    self.assertIn("PSF of caf\\xe9 \\xed\\xa0\\x80 R&D <b>scope</b>.csv", texts)
                else:
                    self.assertIn(title.replace("\x1b", "\\x1b").replace("\udcff", "\\xff").replace("\udcfe", "\\xfe"),
                                  texts)
                with open(os.path.join(self.folder, "p.json"), encoding="utf-8") as f:
                    measured = json.load(f)
                self.assertEqual(measured["paths_file"], "caf\\xe9 \\xed\\xa0\\x80 R&D <b>scope</b>.csv")

    def test_the_json_agrees_with_the_report(self):
        self.trace("lst.csv", "--telescope", "LST", "--photons", "4000", "--field-x-deg", "1")
        report = self.psf("lst.csv", "--json", "lst.json", "--focal-length-m", "29", "--pixel-size-m", "0.05",
                          "--svg", "lst.svg").decode()
        with open(os.path.join(self.folder, "lst.json")) as f:
            measured = json.load(f)
        numbers = dict(re.findall(r"^  ([a-z %0-9']+): (\S+)", report, re.M))
        spot, arrival = measured["spot"], measured["arrival"]
        # The report's six digits against the JSON's exact values.
        for reported, exact in ((numbers["rms radius"], spot["rms_radius_m"]),
                                (numbers["80% radius"], spot["containment_radius_m"]),
                                (numbers["rms radius on the sky"], spot["on_sky"]["rms_radius_deg"]),
                                (numbers["80% arrival window"], arrival["window_ns"])):
            self.assertEqual(float(reported), float(f"{exact:.6g}"))
        self.assertEqual(measured["status_counts"]["detected"] + measured["status_counts"]["missed_primary"], 4000)
        self.assertEqual(measured["detected_fraction"], measured["status_counts"]["detected"] / 4000)
        self.assertEqual(spot["containment_diameter_m"], 2 * spot["containment_radius_m"])
        sample = spot["sample"]
        self.assertEqual(len(sample["x_m"]), len(sample["y_m"]))
        self.assertLessEqual(len(sample["x_m"]), 1500)
        self.assertEqual(len(sample["x_m"]), math.ceil(measured["status_counts"]["detected"] / sample["one_in"]))
        pixel = spot["pixel"]
        self.assertEqual(pixel["shape"], "hexagon")
        self.assertEqual(float(numbers["in the centroid's pixel"].rstrip("%")),
                         float(f"{100 * pixel['fraction_in_centroid_pixel']:.6g}"))
        self.assertEqual(pixel["containment_diameter_pixels"], spot["containment_diameter_m"] / 0.05)
        self.assertTrue(math.isclose(pixel["on_sky"]["size_deg"], math.degrees(math.atan2(0.05, 29)), rel_tol=1e-15))
        texts = texts_of(ET.parse(os.path.join(self.folder, "lst.svg")).getroot())
        for part in ("offset on the sky (deg)", "the centroid's pixel, hexagon 50.00 mm across the flats",
                     "pixels)"):
            with self.subTest(part):
                self.assertIn(part, texts)
        self.assertFalse(spot["frame"]["point_like"])
        self.assertGreater(spot["frame"]["half_width_m"], spot["containment_radius_m"])

    def test_a_pipe_in_and_out(self):
        # Through real pipes, over many reads of the reader's buffer: the path
        # file from standard input, the JSON alone on standard output, the
        # report on standard error; the same measures as from the file.
        self.trace("lst.csv", "--telescope", "LST", "--photons", "20000", "--field-x-deg", "1")
        with open(os.path.join(self.folder, "lst.csv"), "rb") as f:
            rows = f.read()
        piped = subprocess.run([PSF, "-", "--json", "-"], cwd=self.folder, input=rows, capture_output=True, check=True)
        from_file = self.psf("lst.csv", "--json", "lst.json").decode()
        with open(os.path.join(self.folder, "lst.json")) as f:
            expected = json.load(f)
        expected["paths_file"] = "-"
        self.assertEqual(json.loads(piped.stdout), expected)
        self.assertEqual(piped.stderr.decode(), from_file.replace("PSF of lst.csv", "PSF of standard input"))


if __name__ == "__main__":
    VADI, PSF = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
