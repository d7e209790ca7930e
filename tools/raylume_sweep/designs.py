"""The design a sweep traces, always with raylume_trace: a design file, or a
built-in design as `raylume_trace --print-design NAME` writes it, with its
beam filling the primary at every field angle. What the sweep knows of it:
its name, the label of its files, and the limits of its focal plane."""

import dataclasses
import os
import re
import tomllib

from .errors import Failure, usage_error

# raylume_trace's own: the beam's start disc, where a design does not say,
# and how far from the vertex any position may lie.
DEFAULT_START_HEIGHT_M = 60.0
MOST_REACH_M = 1000.0

# How --print-design writes the beam of a built-in design: on the axis, as
# raylume_vadi traces it.
AXIS_BEAM_LINE = 'beam = "axis"'
FILLED_BEAM_LINE = 'beam = "filled"'


@dataclasses.dataclass(frozen=True)
class Design:
    name: str  # printable, for tables, pictures and the terminal
    text: str  # the design file's text
    path: str | None  # the design file; None for a built-in design until the sweep writes it
    start_height_m: float  # the beam's start disc
    focal_plane_z_m: float
    focal_plane_radius_m: float


def printable(text):
    """Control characters as \\xNN, as raylume_psf writes them: a name shown
    on a terminal or in a picture cannot carry escape sequences."""
    return re.sub(r"[\x00-\x1f\x7f]", lambda m: f"\\x{ord(m.group()):02x}", text)


def with_filled_beam(text, telescope):
    """A built-in design's text with its beam filling the primary: off axis no
    photon then misses the primary because of where the beam started; on
    axis the trace is raylume_vadi's, byte for byte."""
    lines = text.splitlines(keepends=True)
    beams = [i for i, line in enumerate(lines) if line.rstrip("\n") == AXIS_BEAM_LINE]
    if len(beams) != 1:
        raise Failure(f"raylume_trace --print-design {telescope} wrote no line {AXIS_BEAM_LINE}")
    lines[beams[0]] = FILLED_BEAM_LINE + "\n"
    return "".join(lines)


def read_design(text, where):
    """The design's name and focal plane from its text, which the tracer
    accepts (or is about to judge: a file it refuses gives its own message)."""
    try:
        table = tomllib.loads(text)
    except tomllib.TOMLDecodeError:
        table = {}
    name = table.get("name")
    focal = table.get("focal_plane") if isinstance(table.get("focal_plane"), dict) else {}
    numbers = {key: value for key, value in (("start", table.get("start_height_m", DEFAULT_START_HEIGHT_M)),
                                             ("z", focal.get("z_m", 0.0)), ("radius", focal.get("radius_m", 0.0)))}
    if not all(isinstance(value, (int, float)) for value in numbers.values()):
        numbers = {"start": DEFAULT_START_HEIGHT_M, "z": 0.0, "radius": 0.0}
    return Design(name=printable(name) if isinstance(name, str) else "design", text=text, path=where,
                  start_height_m=float(numbers["start"]), focal_plane_z_m=float(numbers["z"]),
                  focal_plane_radius_m=float(numbers["radius"]))


def built_in_design(context, tracer, telescope):
    """The built-in design --telescope names, from the tracer itself, so that
    the sweep accepts exactly the names it does."""
    printed = context.run([tracer, "--print-design", telescope], capture=True)
    if printed.returncode == 2:
        message = printed.err.strip().splitlines()[0] if printed.err.strip() else "no such built-in design"
        raise usage_error("--telescope: " + re.sub(r"^--print-design:? ", "", message))
    if printed.returncode != 0:
        lines = printed.err.strip().splitlines()
        raise Failure(f"raylume_trace --print-design: {lines[0] if lines else f'exit code {printed.returncode}'}")
    return read_design(with_filled_beam(printed.out, telescope), None)


def design_file(path):
    """A design file, read once here; the tracer judges it."""
    try:
        with open(path, "rb") as design:
            data = design.read()
    except OSError as error:
        raise Failure(f"cannot read the design {path}: {error.strerror}") from None
    return read_design(data.decode("utf-8", errors="replace"), path)


def write_built_in(design, folder, label):
    """Writes a built-in design into the work folder, where the tracers (and
    a cluster's nodes) read it."""
    path = os.path.join(folder, f"{label}.toml")
    with open(path, "w", encoding="utf-8") as out:
        out.write(design.text)
    return dataclasses.replace(design, path=path)


def file_label(options):
    """What names the sweep's files: the telescope, or the design file's
    name, in characters any file system takes."""
    if options.design is not None:
        stem = os.path.splitext(os.path.basename(options.design))[0]
    else:
        stem = options.telescope
    return re.sub(r"[^A-Za-z0-9._-]", "_", stem) or "design"
