#!/usr/bin/env python3
"""The README's pandas recipe, run as it stands on a path file of each tracer:
every real column float64 holding the exact double the file prints, the id
and the point count integers, the status a category.

    pandas_recipe_test.py README.md RAYLUME_REFERENCE RAYLUME_VADI [RAYLUME_TRACE]

Exits 77 (skipped) when this interpreter has no pandas.
"""
import csv
import os
import re
import subprocess
import sys
import tempfile

try:
    import pandas  # noqa: F401
except ImportError:
    print("skipped: pandas is missing for this python3 (Debian: python3-pandas)")
    sys.exit(77)


def recipe(readme):
    """The indented code block that defines read_paths, unindented."""
    with open(readme) as f:
        text = f.read()
    block = re.search(r"\n( +)import pandas as pd\n(?:\n|\1.*\n)*", text)
    assert block, "the README has no pandas recipe"
    indent = block.group(1)
    lines = [line[len(indent):] if line.startswith(indent) else line for line in block.group(0).splitlines()]
    return "\n".join(line for line in lines if not line.startswith("paths = "))


def check(read_paths, path):
    frame = read_paths(path)
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header, rows = rows[0], rows[1:]
    assert list(frame.columns) == header
    integers = {"photon_id": "uint64", "point_count": "uint8"}
    for name in header:
        dtype = str(frame[name].dtype)
        expected = integers.get(name, "category" if name == "status" else "float64")
        assert dtype == expected, f"{path}: {name} is {dtype}, not {expected}"
    for i, row in enumerate(rows):
        for name, text in zip(header, row):
            value = frame[name].iloc[i]
            if name == "status":
                assert value == text
            elif name in integers:
                assert int(value) == int(text), (name, text)
            else:
                # The exact double: it prints back as the file does (%.17g).
                assert "%.17g" % value == text, f"{path} row {i}: {name} {value!r} against {text}"


def main():
    readme, reference, vadi = sys.argv[1:4]
    trace = sys.argv[4] if len(sys.argv) > 4 else None
    namespace = {}
    exec(recipe(readme), namespace)
    read_paths = namespace["read_paths"]
    with tempfile.TemporaryDirectory() as folder:
        runs = [[reference, "--photons", "500", "--output", "r.csv"],
                [reference, "--source", "laser", "--divergence-deg", "1", "--photons", "500", "--output", "l.csv"],
                [vadi, "--telescope", "SST", "--field-x-deg", "1", "--photons", "500", "--output", "v.csv"]]
        if trace:
            with open(os.path.join(folder, "d.toml"), "w") as f:
                f.write(subprocess.run([trace, "--print-design", "SCT"], capture_output=True, text=True,
                                       check=True).stdout)
            runs.append([trace, "d.toml", "--photons", "500", "--cherenkov-nm", "300,600", "--output", "t.csv"])
        for run in runs:
            subprocess.run(run, cwd=folder, check=True, stdout=subprocess.DEVNULL)
            check(read_paths, os.path.join(folder, run[run.index("--output") + 1]))
    print(f"the recipe reads {len(runs)} path files exactly")


if __name__ == "__main__":
    main()
