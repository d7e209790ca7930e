"""What the sweep knows of a design: its name, the label of its files, and for
a built-in design its nominal focal length."""

import dataclasses
import os
import re
import tomllib

from .errors import Failure


@dataclasses.dataclass(frozen=True)
class BuiltInDesign:
    short: str  # as --telescope takes it, also in lower case
    name: str  # the design's own name, as `raylume_trace --print-design SHORT` writes it
    # For D80 in degrees at 0 degrees, where the plate scale cannot be
    # measured and no other angle was swept. LST and MST: the focal plane's
    # height (a paraboloid's focal length; half a sphere's radius). SST and
    # SCT: the centroid's distance over tan(0.1 degree), measured with raylume
    # at 0.1 degree and 20000 photons (their secondaries do not bring the beam
    # to a sharp focus, see the README).
    nominal_focal_length_m: float


# The built-in designs of raylume_vadi and raylume_trace; a test holds the
# names to what `raylume_trace --print-design` writes.
BUILT_IN = (
    BuiltInDesign("LST", "LSTN-design", 28.0),
    BuiltInDesign("MST", "MSTx-NectarCam", 16.0),
    BuiltInDesign("SST", "SSTS-design", 0.95),
    BuiltInDesign("SCT", "SCTS-design", 0.94),
)


def built_in(telescope):
    """The built-in design a --telescope text names (LST, lst or
    LSTN-design), or None."""
    for design in BUILT_IN:
        if telescope in (design.short, design.short.lower(), design.name):
            return design
    return None


def nominal_focal_length_m(design_name):
    for design in BUILT_IN:
        if design.name == design_name:
            return design.nominal_focal_length_m
    return None


def printable(text):
    """Control characters as \\xNN, as raylume_psf writes them: a name shown
    on a terminal or in a picture cannot carry escape sequences."""
    return re.sub(r"[\x00-\x1f\x7f]", lambda m: f"\\x{ord(m.group()):02x}", text)


def design_file_name(path):
    """The `name` of a design file, which the tracer has already accepted."""
    try:
        with open(path, "rb") as design:
            name = tomllib.load(design).get("name")
    except (OSError, tomllib.TOMLDecodeError) as error:
        raise Failure(f"cannot read the name of the design {path}: {error}") from None
    if not isinstance(name, str):
        raise Failure(f"the design {path} has no name")
    return printable(name)


def design_name(options):
    if options.design is not None:
        return design_file_name(options.design)
    design = built_in(options.telescope)
    return design.name if design else printable(options.telescope)


def file_label(options):
    """What names the sweep's files: the telescope, or the design file's
    name, in characters any file system takes."""
    if options.design is not None:
        stem = os.path.splitext(os.path.basename(options.design))[0]
    else:
        stem = options.telescope
    return re.sub(r"[^A-Za-z0-9._-]", "_", stem) or "design"
