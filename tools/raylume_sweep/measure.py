"""Trace and measure one angle: the step both runners share, on this machine
and in a Slurm task. The tracer's paths stream into raylume_psf through a
pipe, so that nothing of them reaches the disk, unless they are to be kept;
with a best-focus search, the angle is traced again at every focal-plane
height the search tries."""

import dataclasses
import json
import math
import os
import signal

from . import focus
from .errors import Failure

# raylume_psf reads the stream by this name.
STANDARD_INPUT = "-"


@dataclasses.dataclass(frozen=True)
class AngleRun:
    """Everything one run needs (an angle, at the design's focal plane or at
    one height of a through-focus series), by absolute path; a Slurm task
    gets it as JSON."""
    index: int  # names its files in the work folder
    angle: float
    tracer: str  # raylume_trace
    psf: str
    design: str  # the design file
    label: str  # names the path files
    axis: str
    photons: int
    fraction: float
    folder: str  # the work folder
    keep: bool  # trace into a path file and keep it
    threads: int | None = None  # raylume_trace's --threads; None for its default
    focal_plane_z_m: float | None = None  # a through-focus height; None: the design's
    best_focus: str | None = None  # "rms" or "containment": also find where that is least
    focus_limits_m: tuple | None = None  # (lowest, highest) heights the search may try


def path_file_name(label, axis, angle, focal_plane_z_m=None):
    # %.17g tells every two different angles (and heights) apart.
    name = f"{label}_{axis}{angle:.17g}"
    if focal_plane_z_m is not None:
        name += f"_z{focal_plane_z_m:.17g}"
    return name + ".csv"


def trace_command(run, output, json_file, photons=None, focal_plane_z_m=None):
    """The tracer's command line for the angle, quiet: its progress line would
    only get in the way of the sweep's."""
    command = [run.tracer, run.design, f"--field-{run.axis}-deg", repr(run.angle), "--photons",
               str(run.photons if photons is None else photons), "--output", output, "--json", json_file, "--quiet"]
    if focal_plane_z_m is not None:
        command += ["--focal-plane-z-m", repr(focal_plane_z_m)]
    if run.threads is not None:
        command += ["--threads", str(run.threads)]
    return command


def psf_command(run, paths, json_file, beam_area_m2):
    """raylume_psf's command line; with the beam's area across, it gives the
    effective area too."""
    return [run.psf, paths, "--fraction", repr(run.fraction), "--json", json_file, "--beam-area-m2", repr(beam_area_m2)]


def first_line(finished):
    lines = (finished.err.strip() or finished.out.strip()).splitlines()
    if lines:
        return lines[0]
    if finished.returncode < 0:
        return f"ended by {signal.Signals(-finished.returncode).name}"
    return f"exit code {finished.returncode}"


def checked(finished, what):
    if finished.returncode != 0:
        raise Failure(f"{what}: {first_line(finished)}")


def judge_stream(tracer, psf, where):
    """A stream's outcome: the tracer's own failure first (raylume_psf then
    read a stream cut short); a tracer ended by a broken pipe is raylume_psf
    that stopped reading, which says why."""
    if tracer.returncode not in (0, -signal.SIGPIPE):
        raise Failure(f"raylume_trace {where}: {first_line(tracer)}")
    checked(psf, f"raylume_psf {where}")
    if tracer.returncode != 0:
        raise Failure(f"raylume_psf {where}: stopped reading the paths before their end")


def read_json(path, what):
    try:
        with open(path) as data:
            result = json.load(data)
        os.remove(path)
    except (OSError, ValueError) as error:
        raise Failure(f"{what}: its JSON cannot be read: {error}") from None
    return result


def where_text(run, focal_plane_z_m):
    where = f"at {run.angle:g} degrees"
    return where if focal_plane_z_m is None else f"{where}, focal plane at {focal_plane_z_m:.10g} m"


def beam_area_m2(context, run):
    """The beam's area across its direction at the run's angle, as the tracer
    states it, asked on one photon: raylume_psf needs it before the stream's
    tracer has said anything. (Its JSON goes to a file: with --json - the
    tracer's summary follows the JSON on standard output.)"""
    where = where_text(run, None)
    said = os.path.join(run.folder, f"run{run.index}_beam.trace.json")
    checked(context.run(trace_command(run, os.devnull, said, photons=1)), f"raylume_trace {where}")
    try:
        return float(read_json(said, f"raylume_trace {where}")["beam"]["area_m2"])
    except (KeyError, TypeError, ValueError):
        raise Failure(f"raylume_trace {where}: its --json states no beam area") from None


def measure_plane(context, run, focal_plane_z_m, number, area_m2, keep=False):
    """Traces the angle with the focal plane at the height given (None: the
    design's) and measures it: (the tracer's JSON, raylume_psf's JSON). The
    paths stream through a pipe, or with keep go to the path file that
    stays."""
    where = where_text(run, focal_plane_z_m)
    stem = os.path.join(run.folder, f"run{run.index}_{number}")
    trace_json, psf_json = stem + ".trace.json", stem + ".psf.json"
    if keep:
        paths = os.path.join(run.folder, path_file_name(run.label, run.axis, run.angle, focal_plane_z_m))
        checked(context.run(trace_command(run, paths, trace_json, focal_plane_z_m=focal_plane_z_m)),
                f"raylume_trace {where}")
        checked(context.run(psf_command(run, paths, psf_json, area_m2)), f"raylume_psf {where}")
    else:
        tracer, psf = context.run_pipeline([trace_command(run, "-", trace_json, focal_plane_z_m=focal_plane_z_m),
                                            psf_command(run, STANDARD_INPUT, psf_json, area_m2)])
        judge_stream(tracer, psf, where)
    traced, measured = read_json(trace_json, f"raylume_trace {where}"), read_json(psf_json, f"raylume_psf {where}")
    if measured.get("photons") != run.photons:
        # Never a measurement of part of the paths passed off as the whole.
        raise Failure(f"raylume_psf {where}: measured {measured.get('photons')} of {run.photons} photons")
    return traced, measured


def figure_of(measured, by):
    """The figure a best-focus search makes least: the RMS radius or the
    containment diameter; infinite where nothing was detected."""
    spot = measured["spot"]
    if spot is None:
        return math.inf
    return spot["rms_radius_m"] if by == "rms" else spot["containment_diameter_m"]


def best_focus(context, run, traced, measured, area_m2, on_plane):
    """Where the focal plane makes the spot's figure least, and the
    measurement there (without its sample of points)."""
    z0 = traced["focal_plane_z_m"]
    planes = {z0: measured}

    def figure(z):
        if z not in planes:
            planes[z] = measure_plane(context, run, z, len(planes), area_m2)[1]
            if on_plane:
                on_plane(len(planes))
        return figure_of(planes[z], run.best_focus)

    step = focus.first_step_m(figure_of(measured, run.best_focus), traced["paraxial_focal_length_m"],
                              traced["beam"]["radius_m"])
    lowest, highest = run.focus_limits_m
    try:
        z, _ = focus.least(figure, z0, step, lowest, highest)
    except focus.NoLeast as failure:
        what = "RMS radius" if run.best_focus == "rms" else "containment diameter"
        raise Failure(f"no least {what} found {where_text(run, None)}: {failure}") from None
    at_best = {key: value for key, value in planes[z].items() if key != "spot"}
    at_best["spot"] = None if planes[z]["spot"] is None else {
        key: value for key, value in planes[z]["spot"].items() if key != "sample"}
    return {"by": run.best_focus, "focal_plane_z_m": z, "defocus_m": z - z0, "planes": len(planes), "psf": at_best}


def measure_angle(context, run, on_plane=None):
    """Traces the angle and measures it: {"trace": the tracer's JSON, "psf":
    raylume_psf's, "best_focus": what the search found, or None}. Nothing of
    the paths is left unless they are to be kept; on_plane(n) is told of
    every further plane a search measures."""
    area_m2 = beam_area_m2(context, run)
    traced, measured = measure_plane(context, run, run.focal_plane_z_m, 0, area_m2, keep=run.keep)
    found = best_focus(context, run, traced, measured, area_m2, on_plane) if run.best_focus else None
    return {"trace": traced, "psf": measured, "best_focus": found}
