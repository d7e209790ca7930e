#!/usr/bin/env python3
"""The off-axis sweep writes its table, plot and Markdown, and cleans up after itself.

    check_sweep.py SWEEP_SCRIPT BIN_DIR
"""
import csv
import math
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def sweep(script, bin_dir, folder, *extra):
    subprocess.run([sys.executable, script, "--telescope", "LST", "--angles", "0,1", "--photons", "2000",
                    "--bin", bin_dir, "--prefix", os.path.join(folder, "s"), *extra],
                   check=True, stdout=subprocess.DEVNULL)


def main():
    script, bin_dir = sys.argv[1:3]
    with tempfile.TemporaryDirectory() as folder:
        sweep(script, bin_dir, folder)
        with open(os.path.join(folder, "s.csv")) as table:
            rows = list(csv.DictReader(table))
        assert [r["angle_deg"] for r in rows] == ["0", "1"], rows
        assert float(rows[0]["detected_fraction"]) == 1.0, rows[0]
        assert float(rows[0]["rms_radius_m"]) < 1e-9, rows[0]
        assert 0.9 < float(rows[1]["detected_fraction"]) < 1.0, rows[1]
        assert float(rows[1]["D80_m"]) > 0.01, rows[1]
        # The plate scale of the paraboloid is near its focal length, 28 m, and
        # D80 in degrees follows from it; on axis every photon arrives at once.
        assert 27 < float(rows[1]["efl_m"]) < 31, rows[1]
        assert rows[0]["efl_m"] == "", rows[0]
        expected_deg = math.degrees(math.atan(float(rows[1]["D80_m"]) / float(rows[1]["efl_m"])))
        assert abs(float(rows[1]["D80_deg"]) - expected_deg) < 1e-5 * expected_deg, rows[1]
        assert float(rows[0]["arrival_rms_ns"]) < 1e-9, rows[0]
        assert float(rows[1]["arrival_rms_ns"]) > 1e-3, rows[1]
        ET.parse(os.path.join(folder, "s_spots.svg"))
        assert "| 1 |" in open(os.path.join(folder, "s.md")).read()
        ET.parse(os.path.join(folder, "s.svg"))
        assert not os.path.exists(os.path.join(folder, "s_paths")), "path files were left behind"

        # The same design from a design file, traced by raylume_trace, gives the
        # same table.
        trace = os.path.join(bin_dir, "raylume_trace")
        if os.access(trace, os.X_OK):
            with open(os.path.join(folder, "lst.toml"), "w") as design:
                design.write(subprocess.run([trace, "--print-design", "LST"], capture_output=True, text=True,
                                            check=True).stdout)
            subprocess.run([sys.executable, script, "--design", os.path.join(folder, "lst.toml"), "--angles", "0,1",
                            "--photons", "2000", "--bin", bin_dir, "--prefix", os.path.join(folder, "d")],
                           check=True, stdout=subprocess.DEVNULL)
            with open(os.path.join(folder, "s.csv")) as a, open(os.path.join(folder, "d.csv")) as b:
                assert a.read() == b.read(), "the design file's sweep differs from the telescope's"

        sweep(script, bin_dir, folder, "--keep", "--jobs", "1")
        kept = sorted(os.listdir(os.path.join(folder, "s_paths")))
        assert kept == ["LST_x0.csv", "LST_x1.csv"], kept
    print("ok")


if __name__ == "__main__":
    main()
