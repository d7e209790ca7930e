"""Trace and measure one angle: the step both runners share, on this machine
and in a Slurm task."""

import dataclasses
import json
import os

from .context import TimedOut
from .errors import Failure


@dataclasses.dataclass(frozen=True)
class AngleRun:
    """Everything one angle's run needs, by absolute path; a Slurm task gets
    it as JSON."""
    angle: float
    tracer: str
    psf: str
    telescope: str | None  # a built-in design, traced by raylume_vadi
    design: str | None  # or a design file, traced by raylume_trace
    axis: str
    photons: int
    fraction: float
    paths: str  # the path file
    keep: bool  # keep the path file
    threads: int | None = None  # raylume_trace's --threads; None for its default


def path_file_name(label, axis, angle):
    # %.17g tells every two different angles apart.
    return f"{label}_{axis}{angle:.17g}.csv"


def trace_command(run, photons=None, output=None):
    """The tracer's command line for the angle."""
    field = [f"--field-{run.axis}-deg", repr(run.angle), "--photons", str(run.photons if photons is None else photons),
             "--output", run.paths if output is None else output]
    if run.design is None:
        return [run.tracer, "--telescope", run.telescope] + field
    threads = [] if run.threads is None else ["--threads", str(run.threads)]
    return [run.tracer, run.design] + field + threads


def measurement_file(run):
    return os.path.splitext(run.paths)[0] + ".json"


def psf_command(run):
    return [run.psf, run.paths, "--fraction", repr(run.fraction), "--json", measurement_file(run)]


def first_line(finished):
    lines = (finished.err.strip() or finished.out.strip()).splitlines()
    return lines[0] if lines else f"exit code {finished.returncode}"


def run_step(context, command, what):
    try:
        finished = context.run(command)
    except TimedOut:  # no timeout is set for these; kept for the day one is
        raise Failure(f"{what}: took too long") from None
    if finished.returncode != 0:
        raise Failure(f"{what}: {first_line(finished)}")


def measure_angle(context, run):
    """Traces the angle, measures its path file with raylume_psf and returns
    what raylume_psf measured (its JSON, read). The path file is removed
    unless it is to be kept."""
    where = f"at {run.angle:g} degrees"
    run_step(context, trace_command(run), f"{os.path.basename(run.tracer)} {where}")
    run_step(context, psf_command(run), f"raylume_psf {where}")
    try:
        with open(measurement_file(run)) as measured:
            result = json.load(measured)
        os.remove(measurement_file(run))
        if not run.keep:
            os.remove(run.paths)
    except (OSError, ValueError) as error:
        raise Failure(f"raylume_psf {where}: its measurement cannot be read: {error}") from None
    return result
