#!/usr/bin/env python3
"""The Python module against the programs, on one machine in one run, each
pair measured alternately and repeated (the best of the repeats counts):
raylume.trace of 10^6 photons through the SCT on 2 threads against
raylume_trace --output /dev/null on 2 threads; read_paths of a 10^6-row path
file against pandas' read_csv(float_precision="round_trip").

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py build [REPEATS]
"""
import os
import subprocess
import sys
import tempfile
import time

import pandas
import raylume


def seconds(call):
    started = time.perf_counter()
    call()
    return time.perf_counter() - started


def main():
    build = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    photons = 1_000_000
    with tempfile.TemporaryDirectory() as folder:
        design = os.path.join(folder, "sct.toml")
        with open(design, "w") as file:
            file.write(raylume.print_design("SCT"))
        paths = os.path.join(folder, "paths.csv")
        program = [os.path.join(build, "raylume_trace"), design, "--photons", str(photons), "--threads", "2",
                   "--quiet"]
        subprocess.run(program + ["--output", paths], check=True, stdout=subprocess.DEVNULL)
        times = {"raylume_trace --output /dev/null": [], "raylume.trace": [], "pandas.read_csv round_trip": [],
                 "raylume.read_paths": []}
        for _ in range(repeats):
            times["raylume_trace --output /dev/null"].append(seconds(lambda: subprocess.run(
                program + ["--output", "/dev/null"], check=True, stdout=subprocess.DEVNULL)))
            times["raylume.trace"].append(seconds(lambda: raylume.trace(design, photons=photons, threads=2)))
            times["pandas.read_csv round_trip"].append(seconds(lambda: pandas.read_csv(
                paths, float_precision="round_trip")))
            times["raylume.read_paths"].append(seconds(lambda: raylume.read_paths(paths)))
        for name, values in times.items():
            print(f"{name:34s} best {min(values):6.3f} s  all " + " ".join(f"{v:.3f}" for v in values))


if __name__ == "__main__":
    main()
