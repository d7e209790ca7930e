#!/usr/bin/env python3
"""Makes every picture, table and example output in docs/ and the README's
example blocks again from the built programs, or checks that the committed
ones are what the programs make now.

    python3 tools/make_docs.py BUILD_DIR           write them
    python3 tools/make_docs.py BUILD_DIR --check   exit 1, naming each one that differs

An example block is an indented block of a Markdown page whose lines begin
with "$ ./build/" or "$ python3 tools/raylume_sweep" (commands) or hold what
the command before printed; a printed line that the page ends with "..." is
compared up to there. The blocks of a page run in order in one scratch folder
holding a copy of docs/ and links to the build and the tools, so that a later
command sees the files an earlier one wrote; the pictures the pages show
without a block are made by the commands of PICTURES. Every file a command
writes under docs/ is compared with the committed one (SVGs and tables as
text).
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGES = ["README.md"] + sorted(os.path.join("docs", name) for name in os.listdir(os.path.join(ROOT, "docs"))
                               if name.endswith(".md"))
RUN = ("./build/", "python3 tools/raylume_sweep", "head ", "cat ")

# Pictures no example block makes, with the commands that do (run in the
# scratch folder, like the blocks).
PICTURES = [
    "./build/raylume_trace docs/designs/sst_secondary_shadow.toml --output sst.csv --quiet > /dev/null && "
    "./build/raylume_psf sst.csv --svg docs/psf_sst_secondary_shadow.svg --title 'SST with the shadow of its secondary' "
    "> /dev/null",
    "./build/raylume_trace docs/designs/lst_camera_body.toml --field-x-deg 0.5 --output lst.csv --quiet > /dev/null && "
    "./build/raylume_psf lst.csv --svg docs/psf_lst_camera_body.svg "
    "--title 'LST with a camera body, 0.5 degree off axis' > /dev/null",
    "./build/raylume_trace docs/designs/sphere_dish_12m.toml --photons 100000 --output dish12.csv "
    "--dish-svg docs/dish_sphere_dish_12m.svg --quiet > /dev/null && "
    "./build/raylume_psf dish12.csv --svg docs/psf_sphere_dish_12m.svg --focal-length-m 16 "
    "--title '12 m sphere-based dish, 84 facets, on axis' > /dev/null",
    "./build/raylume_trace docs/designs/paraboloid_dish_23m.toml --photons 100000 --output dish23.csv "
    "--dish-svg docs/dish_paraboloid_dish_23m.svg --quiet > /dev/null && "
    "./build/raylume_psf dish23.csv --svg docs/psf_paraboloid_dish_23m.svg --focal-length-m 28 "
    "--title '23 m paraboloid-based dish, 198 facets, on axis' > /dev/null",
]


def blocks(text):
    """(first line index, last line index + 1, lines) of every example block."""
    lines = text.split("\n")
    found, i = [], 0
    while i < len(lines):
        if lines[i].startswith("    $ ") and lines[i][6:].startswith(RUN):
            j = i
            while j < len(lines) and lines[j].startswith("    ") and lines[j].strip():
                j += 1
            found.append((i, j, [line[4:] for line in lines[i:j]]))
            i = j
        else:
            i += 1
    return found


# Commands whose printed lines a page shows in part (the sweep's Markdown
# table follows its block as a table of the page): they are run for the
# files they write, and their block is kept as it stands.
FILES_ONLY = ("python3 tools/raylume_sweep",)


def run_block(block, scratch):
    """The block as the programs print it now. A command may go on over
    lines that end in a backslash."""
    out, i = [], 0
    while i < len(block):
        line = block[i]
        i += 1
        if not line.startswith("$ "):
            continue
        out.append(line)
        command = line[2:]
        while command.endswith("\\") and i < len(block):
            out.append(block[i])
            command = command[:-1] + " " + block[i].strip()
            i += 1
        if not command.startswith(RUN):
            continue
        result = subprocess.run(command, shell=True, cwd=scratch, capture_output=True, text=True, timeout=900)
        if result.returncode not in (0, 1, 2):
            raise SystemExit(f"make_docs: '{command}' ended with {result.returncode}: {result.stderr.strip()}")
        if command.startswith(FILES_ONLY):
            while i < len(block) and not block[i].startswith("$ "):
                out.append(block[i])
                i += 1
            continue
        out.extend(line for line in (result.stdout + result.stderr).rstrip("\n").split("\n") if line != "")
    return out


def same_block(committed, made):
    if len(committed) != len(made):
        return False
    for a, b in zip(committed, made):
        if a.endswith("...") and b.startswith(a[:-3]):
            continue
        if a != b:
            return False
    return True


def keep_ellipses(committed, made):
    """The new block, keeping the committed lines that end in '...' where they still match."""
    if len(committed) != len(made):
        return made
    return [a if a.endswith("...") and b.startswith(a[:-3]) else b for a, b in zip(committed, made)]


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    build = os.path.abspath(sys.argv[1])
    check = "--check" in sys.argv[2:]
    stale = []
    with tempfile.TemporaryDirectory() as scratch:
        shutil.copytree(os.path.join(ROOT, "docs"), os.path.join(scratch, "docs"))
        os.symlink(build, os.path.join(scratch, "build"))
        os.symlink(os.path.join(ROOT, "tools"), os.path.join(scratch, "tools"))
        for page in PAGES:
            with open(os.path.join(ROOT, page)) as f:
                text = f.read()
            lines = text.split("\n")
            for first, last, block in reversed(blocks(text)):
                made = run_block(block, scratch)
                if not same_block(block, made):
                    stale.append(f"{page}:{first + 1}: the example '{block[0][2:]}' prints otherwise now")
                    lines[first:last] = ["    " + line for line in keep_ellipses(block, made)]
            if not check and "\n".join(lines) != text:
                with open(os.path.join(ROOT, page), "w") as f:
                    f.write("\n".join(lines))
        for command in PICTURES:
            subprocess.run(command, shell=True, cwd=scratch, check=True, timeout=600)
        for folder, _, names in os.walk(os.path.join(scratch, "docs")):
            for name in names:
                made = os.path.join(folder, name)
                committed = os.path.join(ROOT, os.path.relpath(made, scratch))
                if os.path.exists(committed) and filecmp.cmp(made, committed, shallow=False):
                    continue
                if not name.endswith((".svg", ".csv", ".md", ".png")):
                    continue
                stale.append(f"{os.path.relpath(committed, ROOT)}: the programs make it otherwise now")
                if not check:
                    shutil.copyfile(made, committed)
    for line in stale:
        print(("stale: " if check else "made again: ") + line)
    if check and stale:
        print("make_docs: run 'python3 tools/make_docs.py BUILD_DIR' and commit what it makes")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
