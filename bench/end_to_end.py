#!/usr/bin/env python3
"""Times whole runs of both programs and checks their peak memory.

Each case runs several times, writing to a file on disk and to /dev/null;
the report gives medians of wall time, photons and bytes per second, and the
peak resident memory that /usr/bin/time -v calls "Maximum resident set size",
against the bound of 80 bytes per photon plus 16 MiB. It also compares the
/dev/null runs with the in-process time to generate, trace and format the
same rows (from raylume_bench), to show what file handling costs.

    python3 bench/end_to_end.py [--build build-bench] [--photons 1000000]
                                [--large] [--runs 5]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

MIB = 1 << 20

CASES = [
    ("reference star", "raylume_reference", []),
    ("reference star, no structure", "raylume_reference", ["--no-structure"]),
    ("reference illuminator", "raylume_reference", ["--source", "illuminator"]),
    ("reference laser", "raylume_reference", ["--source", "laser", "--divergence-deg", "1"]),
    ("vadi LST", "raylume_vadi", ["--telescope", "LST"]),
    ("vadi MST", "raylume_vadi", ["--telescope", "MST"]),
    ("vadi SST", "raylume_vadi", ["--telescope", "SST"]),
    ("vadi SCT", "raylume_vadi", ["--telescope", "SCT", "--field-x-deg", "1"]),
]


def timed_run(program, args, output):
    """Wall seconds and peak resident kilobytes of one run, as /usr/bin/time measures them."""
    with tempfile.NamedTemporaryFile("r") as report:
        command = ["/usr/bin/time", "-f", "%e %M", "-o", report.name, program] + args + ["--output", output]
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            sys.exit(f"{' '.join(command)} failed with {result.returncode}: {result.stderr}")
        wall, peak_kib = report.read().split()[-2:]
    return float(wall), int(peak_kib) * 1024


def in_memory_seconds(build, photons):
    """Median seconds to generate, trace and format the rows in memory, per program."""
    bench = os.path.join(build, "bench", "raylume_bench")
    result = subprocess.run(
        [bench, "--benchmark_filter=generate_trace_format", "--benchmark_format=json",
         "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
        capture_output=True, text=True, check=True)
    seconds = {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            name = entry["run_name"].split("/")[0]
            seconds[name] = entry["real_time"] / 1000.0 * photons / 1_000_000
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build-bench", help="build folder configured with -DRAYLUME_BENCH=ON")
    parser.add_argument("--photons", type=int, default=1_000_000)
    parser.add_argument("--large", action="store_true", help="also run 10^7 photons (about 3 GB per file)")
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()

    counts = [options.photons] + ([10_000_000] if options.large else [])
    floor = in_memory_seconds(options.build, options.photons)
    print(f"generate + trace + format in memory, {options.photons} photons: "
          f"reference {floor['generate_trace_format_reference']:.3f} s, "
          f"vadi SST {floor['generate_trace_format_vadi']:.3f} s\n")

    print("| case | photons | to | median wall s | photons/s | MB/s | peak RSS MiB | bound MiB |")
    print("|---|---|---|---|---|---|---|---|")
    failures = []
    with tempfile.TemporaryDirectory(dir=options.build) as folder:
        for count in counts:
            for name, program_name, args in CASES:
                program = os.path.join(options.build, program_name)
                full_args = args + ["--photons", str(count)]
                for target in ("disk", "/dev/null"):
                    output = os.path.join(folder, "paths.csv") if target == "disk" else "/dev/null"
                    runs = [timed_run(program, full_args, output) for _ in range(options.runs)]
                    size = os.path.getsize(output) if target == "disk" else None
                    if target == "disk":
                        os.remove(output)
                    wall = statistics.median(r[0] for r in runs)
                    peak = max(r[1] for r in runs)
                    bound = 80 * count + 16 * MIB
                    if peak > bound:
                        failures.append(f"{name} at {count}: {peak / MIB:.1f} MiB over {bound / MIB:.1f} MiB")
                    rate = f"{size / wall / 1e6:.0f}" if size else "-"
                    print(f"| {name} | {count} | {target} | {wall:.3f} | {count / wall:,.0f} | {rate} | "
                          f"{peak / MIB:.1f} | {bound / MIB:.1f} |")
                    if target == "/dev/null" and count == options.photons and name in ("reference star", "vadi SST"):
                        key = "generate_trace_format_reference" if name == "reference star" else "generate_trace_format_vadi"
                        print(f"|   ratio to in-memory work | | | {wall / floor[key]:.2f} | | | | |")
    if failures:
        print("\nmemory bound exceeded:\n  " + "\n  ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
