#!/usr/bin/env python3
"""Times an off-axis sweep and measures the disk it needs, streaming each
angle's paths into raylume_psf against tracing them into path files
(--keep, which also keeps them), and, given --previous, another sweep (an
earlier version of it, run with its own defaults).

Each case runs the sweep in a fresh folder while a sampler sums, every 20 ms,
the bytes allocated to every file under that folder (the sweep's hidden work
folder included); the report gives the median wall time and the largest sum
seen, besides what the sweep left there. The cases take turns, run after
run, so that a machine whose load changes weighs on them alike.

    python3 bench/sweep_streaming.py [--build build] [--photons 1000000]
                                     [--runs 3] [--telescope LST] [--jobs N]
                                     [--previous SWEEP]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

SAMPLE_S = 0.02


def allocated_bytes(folder):
    total = 0
    for root, _, files in os.walk(folder):
        for name in files:
            try:
                total += os.lstat(os.path.join(root, name)).st_blocks * 512
            except OSError:
                pass  # removed while we looked
    return total


def timed_sweep(command, folder):
    """Wall seconds, peak allocated bytes under the folder, and the bytes of
    what the sweep left there (outputs, and kept path files)."""
    peak = [0]
    done = threading.Event()

    def sample():
        while not done.is_set():
            peak[0] = max(peak[0], allocated_bytes(folder))
            time.sleep(SAMPLE_S)

    sampler = threading.Thread(target=sample)
    sampler.start()
    started = time.monotonic()
    result = subprocess.run(command, cwd=folder, capture_output=True, text=True)
    wall = time.monotonic() - started
    done.set()
    sampler.join()
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)}: exit {result.returncode}\n{result.stderr}")
    return wall, max(peak[0], allocated_bytes(folder)), allocated_bytes(folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--photons", type=int, default=1000000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--telescope", default="LST")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--previous", help="another sweep to time beside this one (a folder or a zipapp)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    common = ["--telescope", args.telescope, "--photons", str(args.photons), "--jobs", str(args.jobs), "--bin", build,
              "--prefix", "s"]
    sweep = [sys.executable, os.path.join(build, "raylume_sweep")]
    cases = [("streaming", sweep + common + ["--quiet"]), ("path files (--keep)", sweep + common + ["--quiet", "--keep"])]
    if args.previous:
        cases.append(("previous", [sys.executable, os.path.abspath(args.previous)] + common))
    measured = {name: ([], [], []) for name, _ in cases}
    for _ in range(args.runs):
        for name, command in cases:
            with tempfile.TemporaryDirectory(dir=os.getcwd()) as folder:
                for figures, value in zip(measured[name], timed_sweep(command, folder)):
                    figures.append(value)
    print(f"{args.telescope}, 9 angles (0 to 2 degrees), {args.photons} photons an angle, --jobs {args.jobs}, "
          f"medians of {args.runs} runs")
    print("| sweep | wall s | peak disk MB | left on disk MB |")
    print("|---|---|---|---|")
    for name, (walls, peaks, left) in measured.items():
        print(f"| {name} | {statistics.median(walls):.1f} | {statistics.median(peaks) / 1e6:.1f} | "
              f"{statistics.median(left) / 1e6:.1f} |")


if __name__ == "__main__":
    main()
