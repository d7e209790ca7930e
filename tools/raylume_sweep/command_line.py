"""The sweep's command line: every value checked as it is read, by the
`type=` of its option, and the rules between options after."""

import argparse
import dataclasses
import os
import re

from .errors import usage_error

PROGRAM = "raylume_sweep"
USAGE = """raylume_sweep --telescope LST | --design FILE [--from 0 --to 2 --step 0.25]
        [--angles 0,0.5,1] [--axis x|y] [--photons 10000] [--fraction 0.8]
        [--best-focus [--focus-by rms|containment] | --through-focus FROM,TO,STEP]
        [--jobs N] [--prefix sweep_LST] [--bin build] [--keep] [--quiet]
        [--slurm [--partition P] [--sbatch-arg ARG ...]]"""
DESCRIPTION = """Traces one design with raylume_trace at every field angle (a built-in design
as raylume_trace --print-design writes it, with its beam filling the primary),
streams each angle's paths into raylume_psf and writes PREFIX.csv, PREFIX.md,
PREFIX.svg (D80, detected fraction, effective area against angle) and
PREFIX_spots.svg (every angle's spot on one scale). --best-focus also finds
each angle's focal-plane position of least RMS (or D80); --through-focus
measures one angle at a series of focal-plane positions instead. With --slurm
the angles run as one Slurm array job from a folder the compute nodes share."""

# The largest count the tracers take.
LARGEST_COUNT = 2**64 - 1
VALUE_OPTIONS = ("--telescope", "--design", "--from", "--to", "--step", "--angles", "--axis", "--photons", "--fraction",
                 "--focus-by", "--through-focus", "--jobs", "--prefix", "--bin", "--partition", "--sbatch-arg")
# The angles of a sweep without --angles, --from, --to or --step.
DEFAULT_FROM, DEFAULT_TO, DEFAULT_STEP = 0.0, 2.0, 0.25

# ASCII digits only: str.isdigit and float() also take "²" and "٣".
WHOLE = re.compile(r"[0-9]+")
REAL = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?")


@dataclasses.dataclass(frozen=True)
class Options:
    telescope: str | None
    design: str | None  # absolute: the Slurm tasks run in another folder
    start: float
    to: float
    step: float
    angles: list | None
    axis: str
    photons: int
    fraction: float
    best_focus: bool
    focus_by: str  # "rms" or "containment"
    through_focus: tuple | None  # (FROM, TO, STEP) in metres
    jobs: int
    prefix: str | None
    bin: str | None
    keep: bool
    quiet: bool
    slurm: bool
    partition: str | None
    sbatch_args: list


def whole_number(text, least=1, most=LARGEST_COUNT):
    if not WHOLE.fullmatch(text) or not least <= int(text) <= most:
        raise argparse.ArgumentTypeError(f"must be a whole number from {least} to {most}, not {text!r}")
    return int(text)


def real(text):
    """A finite real as the tracers read one: plain ASCII, no spaces, no
    inf or nan."""
    if not REAL.fullmatch(text):
        raise argparse.ArgumentTypeError(f"must be a finite number, not {text!r}")
    value = float(text)
    if value in (float("inf"), float("-inf")):
        raise argparse.ArgumentTypeError(f"must be a finite number, not {text!r}")
    return value


def positive_real(text):
    value = real(text)
    if not value > 0:
        raise argparse.ArgumentTypeError(f"must be greater than 0, not {text!r}")
    return value


def fraction(text):
    try:
        value = real(text)
    except argparse.ArgumentTypeError:
        value = None
    if value is None or not 0 < value <= 1:
        raise argparse.ArgumentTypeError(f"must be a number greater than 0 and at most 1, not {text!r}")
    return value


def angle_list(text):
    """Comma-separated angles in degrees, each a finite number."""
    words = [word.strip() for word in text.split(",")]
    if not text.strip() or any(not word for word in words):
        raise argparse.ArgumentTypeError("must be a comma-separated list of numbers")
    angles = []
    for word in words:
        try:
            angles.append(real(word))
        except argparse.ArgumentTypeError:
            raise argparse.ArgumentTypeError(f"every angle must be a finite number, not {word!r}") from None
    return angles


def focus_range(text):
    """FROM,TO,STEP: focal-plane heights in metres, FROM not above TO and a
    step greater than 0."""
    words = text.split(",")
    if len(words) != 3:
        raise argparse.ArgumentTypeError(f"must be FROM,TO,STEP in metres, not {text!r}")
    try:
        start, to, step = (real(word.strip()) for word in words)
    except argparse.ArgumentTypeError:
        raise argparse.ArgumentTypeError(f"must be three finite numbers FROM,TO,STEP in metres, not {text!r}") from None
    if start > to:
        raise argparse.ArgumentTypeError(f"the range is empty: FROM ({start:g}) lies above TO ({to:g})")
    if not step > 0:
        raise argparse.ArgumentTypeError(f"STEP must be greater than 0, not {step:g}")
    return start, to, step


def design_file(text):
    """A design file: a regular file (the sweep reads it once for its name
    and each tracer once again, which no pipe allows), made absolute."""
    try:
        regular = os.path.isfile(text)
    except ValueError:  # a NUL byte
        regular = False
    if not regular:
        raise argparse.ArgumentTypeError(f"{text}: no such design file (it must be a regular file)")
    return os.path.abspath(text)


def file_prefix(text):
    """The outputs' name without extension: a file name, in an existing
    folder or none."""
    name = os.path.basename(text)
    if name in ("", ".", ".."):
        raise argparse.ArgumentTypeError(f"{text!r} names no file: give a name, such as {os.path.join(text, 'sweep')}")
    return text


def existing_folder(text):
    if not os.path.isdir(text):
        raise argparse.ArgumentTypeError(f"{text}: no such folder")
    return text


class Parser(argparse.ArgumentParser):
    """argparse, but a usage error is one line and exit 2, never a traceback
    nor the usage text."""

    def error(self, message):
        # "argument --jobs: must be ..." reads as "--jobs: must be ...".
        raise usage_error(re.sub(r"^argument ([^:]+): ", lambda m: m.group(1).split("/")[-1] + ": ", message))


def parser():
    p = Parser(prog=PROGRAM, usage=USAGE, description=DESCRIPTION,
               formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--telescope", help="a built-in design (LST, MST, SST, SCT), traced with its beam filling the primary")
    p.add_argument("--design", type=design_file, help="a design file")
    p.add_argument("--from", dest="start", type=real, help="the first angle in degrees (0)")
    p.add_argument("--to", type=real, help="the last angle in degrees (2)")
    p.add_argument("--step", type=positive_real, help="between angles, in degrees (0.25)")
    p.add_argument("--angles", type=angle_list, help="comma-separated angles, instead of --from/--to/--step")
    p.add_argument("--axis", choices=("x", "y"), default="x", help="the axis the field angle tilts about (x)")
    p.add_argument("--photons", type=whole_number, default=10000, help="photons per angle (10000)")
    p.add_argument("--fraction", type=fraction, default=0.8, help="the containment fraction (0.8)")
    p.add_argument("--best-focus", action="store_true",
                   help="also find each angle's focal-plane position of least RMS radius (or containment diameter)")
    p.add_argument("--focus-by", choices=("rms", "containment"),
                   help="with --best-focus: the least RMS radius (rms) or the least containment diameter, D80")
    p.add_argument("--through-focus", type=focus_range, metavar="FROM,TO,STEP",
                   help="measure one angle at focal-plane heights FROM to TO (metres) by STEP")
    p.add_argument("--jobs", type=whole_number, default=os.cpu_count() or 1,
                   help="angles run at once on this machine (one per core)")
    p.add_argument("--prefix", type=file_prefix, help="the outputs' name without extension (sweep_TELESCOPE)")
    p.add_argument("--bin", type=existing_folder, help="the folder of raylume_vadi, raylume_trace and raylume_psf")
    p.add_argument("--keep", action="store_true", help="keep the path files, in PREFIX_paths/")
    p.add_argument("--quiet", action="store_true", help="no progress line on a terminal")
    p.add_argument("--slurm", action="store_true", help="run the angles as one Slurm array job")
    p.add_argument("--partition", help="with --slurm: the partition to submit to")
    p.add_argument("--sbatch-arg", action="append", default=[], dest="sbatch_args",
                   help="with --slurm: one more argument for sbatch (repeatable)")
    return p


def read_options(argv):
    """The options of a command line (the arguments after the program's
    name), or a usage error."""
    # Every option's value is the next argument, whatever it looks like:
    # "--angles -1,1" and "--from -2" name negative angles.
    argv = list(argv)
    joined = []
    while argv:
        word = argv.pop(0)
        if word in VALUE_OPTIONS and argv:
            word = f"{word}={argv.pop(0)}"
        joined.append(word)
    given = vars(parser().parse_args(joined))
    if given["through_focus"] is not None:
        if any(given[name] is not None for name in ("start", "to", "step")) or len(given["angles"] or [0]) != 1:
            raise usage_error("--through-focus: measures one angle; give it as --angles A (default 0)")
        if given["best_focus"]:
            raise usage_error("--through-focus and --best-focus: give one of them")
    if given["focus_by"] is not None and not given["best_focus"]:
        raise usage_error("--focus-by goes with --best-focus")
    given["focus_by"] = given["focus_by"] or "rms"
    for name, default in (("start", DEFAULT_FROM), ("to", DEFAULT_TO), ("step", DEFAULT_STEP)):
        if given[name] is None:
            given[name] = default
    options = Options(**given)
    if (options.telescope is None) == (options.design is None):
        raise usage_error("give either --telescope NAME or --design FILE")
    if not options.slurm and (options.partition is not None or options.sbatch_args):
        raise usage_error("--partition and --sbatch-arg go with --slurm")
    return options
