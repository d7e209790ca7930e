#!/usr/bin/env python3
"""Soak run: 10^7 photons through each program, then a check of every line.

For each run the path file must hold exactly N + 1 lines: the header, then one
valid row per photon in order (20 columns, consecutive ids, a known status
word, a point count from 1 to 4, reals that read back and print again exactly
as %.17g prints them, checked on every 1000th row). Peak resident memory, as
/usr/bin/time -v reports it, must stay within 80 bytes per photon plus 16 MiB.

    python3 tests/soak.py [--build build] [--photons 10000000] [--folder DIR]
"""

import argparse
import os
import subprocess
import sys
import tempfile

HEADER = ("photon_id,wavelength_nm,emission_time_ns,source_weight,throughput,status,point_count,path_length_m,"
          "x0_m,y0_m,z0_m,x1_m,y1_m,z1_m,x2_m,y2_m,z2_m,x3_m,y3_m,z3_m\n")
STATUS_WORDS = {"detected", "blocked_camera", "blocked_mast", "missed_primary", "missed_screen", "no_detector",
                "invalid_input", "blocked_obscurer", "escaped_scene", "interaction_limit"}
RUNS = [("raylume_reference", []), ("raylume_reference", ["--source", "laser", "--divergence-deg", "2"]),
        ("raylume_vadi", ["--telescope", "SST"]), ("raylume_vadi", ["--telescope", "SCT", "--field-x-deg", "1"])]


def check_file(path, photons):
    problems = []
    with open(path, newline="") as rows:
        if rows.readline() != HEADER:
            problems.append("header differs")
        count = 0
        for number, line in enumerate(rows, start=2):
            cols = line.rstrip("\n").split(",")
            ok = (line.endswith("\n") and len(cols) == 20 and cols[0] == str(count) and cols[5] in STATUS_WORDS
                  and cols[6] in ("1", "2", "3", "4") and cols[4] == ("1" if cols[5] == "detected" else "0"))
            if ok and count % 1000 == 0:
                ok = all("%.17g" % float(c) == c for i, c in enumerate(cols) if i not in (0, 5, 6))
            if not ok:
                problems.append(f"line {number}: {line[:120]!r}")
                if len(problems) > 10:
                    break
            count += 1
    if count != photons:
        problems.append(f"{count} rows for {photons} photons")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--photons", type=int, default=10_000_000)
    parser.add_argument("--folder", default=None, help="where the path files go (default: a temporary folder)")
    options = parser.parse_args()
    bound = 80 * options.photons + 16 * (1 << 20)
    failed = False
    with tempfile.TemporaryDirectory(dir=options.folder) as folder:
        for program, args in RUNS:
            output = os.path.join(folder, "paths.csv")
            report = os.path.join(folder, "time.txt")
            command = ["/usr/bin/time", "-v", "-o", report, os.path.join(options.build, program)] + args + [
                "--photons", str(options.photons), "--output", output]
            result = subprocess.run(command, capture_output=True, text=True)
            with open(report) as times:
                peak = next(int(l.split(":")[1]) * 1024 for l in times if "Maximum resident set size" in l)
            problems = [] if result.returncode == 0 else [f"exit code {result.returncode}: {result.stderr}"]
            problems += check_file(output, options.photons)
            if peak > bound:
                problems.append(f"peak memory {peak / 2**20:.1f} MiB over {bound / 2**20:.1f} MiB")
            size = os.path.getsize(output)
            os.remove(output)
            name = " ".join([program] + args)
            verdict = "ok" if not problems else "FAILED"
            print(f"{name}: {verdict}; {size / 1e9:.2f} GB, peak {peak / 2**20:.1f} MiB (bound {bound / 2**20:.1f})")
            for problem in problems:
                print("  " + problem)
            failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
