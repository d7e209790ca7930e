#!/usr/bin/env python3
"""Builds the sweep's one command from its package: a zipapp of
tools/raylume_sweep/*.py that runs raylume_sweep.main:entry with the python3
first on PATH.

    make_zipapp.py TOOLS_FOLDER TARGET
"""
import pathlib
import sys
import zipapp


def main():
    tools, target = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    zipapp.create_archive(tools, target, interpreter="/usr/bin/env python3", main="raylume_sweep.main:entry",
                          filter=lambda path: path.parts[0] == "raylume_sweep" and path.suffix == ".py")


if __name__ == "__main__":
    main()
