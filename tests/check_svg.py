#!/usr/bin/env python3
"""The picture raylume_psf draws is well-formed SVG with the expected parts.

    check_svg.py RAYLUME_VADI RAYLUME_PSF
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def main():
    vadi, psf = sys.argv[1:3]
    name = ""
    with tempfile.TemporaryDirectory() as folder:
        # A long path with characters XML must escape goes into the title.
        name = os.path.join(*["sst<&>" + "x" * 100] * 6, "paths.csv")
        os.makedirs(os.path.join(folder, os.path.dirname(name)))
        subprocess.run([vadi, "--telescope", "SST", "--photons", "3000", "--output", name], cwd=folder,
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run([psf, name, "--svg", "sst.svg"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
        root = ET.parse(f"{folder}/sst.svg").getroot()
    assert root.tag == SVG + "svg", root.tag
    texts = " ".join("".join(t.itertext()) for t in root.iter(SVG + "text"))
    circles = list(root.iter(SVG + "circle"))
    polylines = list(root.iter(SVG + "polyline"))
    checks = {
        "spot points and circles": len(circles) > 100,
        "path polylines": len(polylines) > 100,
        "spot title": "Spot diagram" in texts,
        "side view title": "Side view" in texts,
        "axes in millimetres": "(mm)" in texts,
        "legend words": "detected (" in texts and "missed_screen (" in texts,
        "containment label": "80% radius" in texts,
        "scale bar": " mm" in texts,
        "whole title": "PSF of " + name in texts,
        "wavelength from the file": "photons of 400.0 nm" in texts,
        "arrival-time panel": "Arrival times" in texts and "shortest window" in texts,
        "encircled-energy panel": "Encircled energy" in texts and "of the photons within" in texts,
    }
    # Every drawn spot point lies inside the spot frame (the first rect after
    # its title is the frame).
    frame = next(r for r in root.iter(SVG + "rect") if r.get("stroke") == "#333333")
    left, top = float(frame.get("x")), float(frame.get("y"))
    right, bottom = left + float(frame.get("width")), top + float(frame.get("height"))
    spot_points = [c for g in root.iter(SVG + "g") if g.get("fill") == "#0072B2" for c in g.iter(SVG + "circle")]
    checks["every spot point inside its frame"] = spot_points and all(
        left <= float(c.get("cx")) <= right and top <= float(c.get("cy")) <= bottom for c in spot_points)
    failed = [name for name, ok in checks.items() if not ok]
    if failed:
        sys.exit("missing: " + ", ".join(failed))
    print(f"ok: {len(circles)} circles, {len(polylines)} polylines")


if __name__ == "__main__":
    main()
