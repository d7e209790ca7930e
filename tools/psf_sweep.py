#!/usr/bin/env python3
"""Off-axis sweep: how one design's spot and throughput change with field angle.

For each angle, raylume_vadi traces the design with that field angle (or
raylume_trace, for a design file given with --design) and
raylume_psf measures the resulting path file. The angles are independent, so
they run side by side, one process per core. The results are written as
PREFIX.csv, PREFIX.md (a Markdown table) and PREFIX.svg (D80 and detected
fraction against angle). The path files are removed unless --keep is given.

    raylume_sweep --telescope LST | --design FILE [--from 0 --to 2 --step 0.25]
        [--angles 0,0.5,1] [--axis x|y] [--photons 10000] [--fraction 0.8]
        [--jobs N] [--prefix sweep_LST] [--bin build] [--keep]
        [--slurm [--partition P] [--sbatch-arg ARG ...]]

Every argument is checked before the first run: a usage error prints one line
and exits 2, a failure one line and exit 1. The path files are traced in a
folder of the sweep's own, which it removes again; with --keep they end up in
PREFIX_paths/, which must not exist yet. SIGINT or SIGTERM stops the running
tracers, removes what the sweep created and exits 130 or 143.

With --slurm the angles run as one Slurm array job, a task per angle, from a
work folder that the compute nodes must share; the outputs are the same.
"""

import argparse
import csv
import io
import json
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from html import escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# As the user called it: psf_sweep from the source tree, raylume_sweep installed.
NAME = os.path.splitext(os.path.basename(sys.argv[0]))[0] or "psf_sweep"
MAX_ANGLES = 1000
VALUE_OPTIONS = ("--telescope", "--design", "--from", "--to", "--step", "--angles", "--axis", "--photons", "--fraction", "--jobs",
                 "--prefix", "--bin", "--partition", "--sbatch-arg")


class Failure(Exception):
    """Ends the sweep with one line on standard error and an exit code."""

    def __init__(self, message, code=1):
        super().__init__(message)
        self.code = code


def usage_error(message):
    return Failure(message, 2)


class Interrupted(Exception):
    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


# The signal that asked the sweep to stop. The handler only records it; the
# sweep checks it between steps, so a child is never started without being
# known, and never left running.
received = []


def check_signal():
    if received:
        raise Interrupted(received[0])


class Parser(argparse.ArgumentParser):
    """argparse, but a usage error is one line and exit 2, never a traceback."""

    def error(self, message):
        raise usage_error(message)


def finite_number(text, what):
    try:
        value = float(text)
    except ValueError:
        raise usage_error(f"{what} must be a number, not {text!r}") from None
    if not math.isfinite(value):
        raise usage_error(f"{what} must be a finite number, not {text!r}")
    return value


def angle_list(options):
    """The angles in order; refuses anything that is not a finite number, a
    repeated angle, and more than MAX_ANGLES of them."""
    if options.angles is not None:
        texts = [t.strip() for t in options.angles.split(",")]
        if not options.angles.strip() or any(not t for t in texts):
            raise usage_error("--angles must be a comma-separated list of numbers")
        angles = [finite_number(t, "every angle of --angles") for t in texts]
    else:
        start = finite_number(options.start, "--from")
        stop = finite_number(options.to, "--to")
        step = finite_number(options.step, "--step")
        if not step > 0:
            raise usage_error(f"--step must be greater than 0, not {options.step}")
        if start > stop:
            raise usage_error(f"--from ({options.start}) must not lie above --to ({options.to})")
        span = (stop - start) / step
        if not math.isfinite(span) or span >= MAX_ANGLES:
            raise usage_error(f"--from, --to and --step give more than {MAX_ANGLES} angles")
        count = int(round(span)) + 1
        angles = [round(start + i * step, 10) for i in range(count)]
    if len(angles) > MAX_ANGLES:
        raise usage_error(f"at most {MAX_ANGLES} angles")
    seen = set()
    for angle in angles:
        if angle in seen:
            raise usage_error(f"the angle {angle:g} is given twice")
        seen.add(angle)
    return angles


def find_program(bin_dir, name):
    """The program in --bin; else beside this script (where an install puts
    both), then in the source tree's build folder, then on PATH."""
    if bin_dir is not None:
        candidate = os.path.join(bin_dir, name)
        if not os.access(candidate, os.X_OK) or os.path.isdir(candidate):
            raise usage_error(f"--bin {bin_dir}: no program {name} there")
        return candidate
    for folder in (os.path.dirname(os.path.realpath(__file__)), os.path.join(ROOT, "build")):
        candidate = os.path.join(folder, name)
        if os.access(candidate, os.X_OK) and not os.path.isdir(candidate):
            return candidate
    found = shutil.which(name)
    if not found:
        raise Failure(f"cannot find {name}: build the project or give --bin")
    return found


def trace_command(options, tracer, angle, paths, photons=None):
    """The tracer's command line for one angle: raylume_vadi for a built-in
    design, raylume_trace for a design file (one thread each when several
    runs share the cores)."""
    count = options.photons if photons is None else photons
    field = [f"--field-{options.axis}-deg", repr(angle), "--photons", str(count), "--output", paths]
    if options.design is None:
        return [tracer, "--telescope", options.telescope] + field
    return [tracer, options.design] + field + (["--threads", "1"] if options.jobs > 1 else [])


def check_tracer(options, tracer):
    """Asks the tracer itself, so that the sweep accepts exactly the names and
    design files it does."""
    check = subprocess.run(trace_command(options, tracer, 0.0, os.devnull, photons=1),
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    message = (check.stderr.strip().splitlines() or [""])[0]
    if check.returncode == 2:
        raise usage_error(message or "the design is not accepted")
    if check.returncode != 0:
        raise Failure(message or f"{tracer} does not run")


def path_file_name(telescope, axis, angle):
    # %.17g tells every two different angles apart.
    return f"{telescope}_{axis}{angle:.17g}.csv"


class Run:
    """One angle: the tracer, then raylume_psf on its path file."""

    def __init__(self, angle, paths):
        self.angle = angle
        self.paths = paths
        self.stage = "trace"
        self.process = None
        self.design = None


def start(command, folder):
    out = tempfile.TemporaryFile(dir=folder)
    err = tempfile.TemporaryFile(dir=folder)
    process = subprocess.Popen(command, stdout=out, stderr=err, stdin=subprocess.DEVNULL)
    process.out, process.err = out, err
    return process


def finished_output(process):
    process.out.seek(0)
    process.err.seek(0)
    out, err = process.out.read().decode(errors="replace"), process.err.read().decode(errors="replace")
    process.out.close()
    process.err.close()
    return out, err


def run_all(angles, options, tracer, psf, folder, children):
    """Runs every angle, at most --jobs at once; returns the reports by angle."""
    pending = [Run(a, os.path.join(folder, path_file_name(options.label, options.axis, a))) for a in angles]
    running = []
    reports = {}
    while pending or running:
        check_signal()
        while pending and len(running) < options.jobs:
            run = pending.pop(0)
            run.process = start(trace_command(options, tracer, run.angle, run.paths), folder)
            children.add(run.process)
            running.append(run)
        time.sleep(0.02)
        for run in list(running):
            code = run.process.poll()
            if code is None:
                continue
            children.discard(run.process)
            out, err = finished_output(run.process)
            if code != 0:
                program = os.path.basename(tracer) if run.stage == "trace" else "raylume_psf"
                detail = (err.strip() or out.strip() or f"exit code {code}").splitlines()[0]
                raise Failure(f"{program} at {run.angle:g} degrees: {detail}")
            if run.stage == "trace":
                run.stage = "measure"
                run.design = out.split(" reference optical trace:")[0].strip() or options.label
                run.process = start([psf, run.paths, "--fraction", repr(options.fraction)], folder)
                children.add(run.process)
            else:
                reports[run.angle] = {"report": out, "design": run.design, **spot_points(run.paths)}
                running.remove(run)
                if not options.keep:
                    os.remove(run.paths)
    return reports


# Slurm. The sweep writes what every task needs into its folder, which must be
# on a file system the compute nodes share, and submits one array job: task i
# runs this same script with --run-task, which traces and measures angle i and
# leaves its result as result_i.json beside the log log_i.txt.

def run_task(tasks_path, task):
    """One array task: trace and measure one angle, write its result whole."""
    with open(tasks_path) as f:
        tasks = json.load(f)
    i = int(task)
    angle, paths = tasks["angles"][i], tasks["paths"][i]
    trace = subprocess.run(tasks["trace_commands"][i], capture_output=True, text=True)
    if trace.returncode != 0:
        sys.exit(f"tracer at {angle:g} degrees: {(trace.stderr or trace.stdout).strip()}")
    report = subprocess.run(tasks["psf_command"] + [paths], capture_output=True, text=True)
    if report.returncode != 0:
        sys.exit(f"raylume_psf at {angle:g} degrees: {report.stderr.strip()}")
    result = {"report": report.stdout, "design": trace.stdout.split(" reference optical trace:")[0].strip(),
              **spot_points(paths)}
    if not tasks["keep"]:
        os.remove(paths)
    target = os.path.join(os.path.dirname(tasks_path), f"result_{i}.json")
    with open(target + ".part", "w") as f:
        json.dump(result, f)
    os.replace(target + ".part", target)
    return 0


def slurm_command(name, *args):
    """A Slurm client's output; a failure, said in one line, when it fails."""
    found = shutil.which(name)
    if not found:
        raise Failure(f"--slurm needs {name}, which is not on PATH")
    result = subprocess.run([found, *args], capture_output=True, text=True)
    return result


def run_on_slurm(angles, options, tracer, psf, folder, submitted):
    """Submits the angles as one array job, waits for it, and returns the
    reports of the tasks that finished and the failures by angle."""
    paths = [os.path.join(folder, path_file_name(options.label, options.axis, a)) for a in angles]
    tasks = {"angles": angles, "paths": paths, "keep": options.keep,
             "trace_commands": [trace_command(options, tracer, a, p) for a, p in zip(angles, paths)],
             "psf_command": [psf, "--fraction", repr(options.fraction)]}
    tasks_path = os.path.join(folder, "tasks.json")
    with open(tasks_path, "w") as f:
        json.dump(tasks, f)
    script = os.path.join(folder, "task.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\n# One angle of the sweep: SLURM_ARRAY_TASK_ID picks it.\n"
                f'exec "{sys.executable}" "{os.path.realpath(__file__)}" --run-task "{tasks_path}" '
                '"$SLURM_ARRAY_TASK_ID"\n')
    os.chmod(script, 0o755)
    args = ["--parsable", f"--array=0-{len(angles) - 1}", "--job-name=raylume_sweep",
            f"--output={os.path.join(folder, 'log_%a.txt')}", f"--chdir={folder}"]
    if options.partition:
        args.append(f"--partition={options.partition}")
    submit = slurm_command("sbatch", *args, *options.sbatch_args, script)
    if submit.returncode != 0:
        raise Failure(f"sbatch refused the job: {submit.stderr.strip().splitlines()[0] if submit.stderr.strip() else submit.returncode}")
    job = submit.stdout.strip().split(";")[0]
    submitted.append(job)
    while True:
        check_signal()
        queue = slurm_command("squeue", "-h", "-j", job, "-o", "%i")
        if queue.returncode != 0 and "Invalid job id" not in queue.stderr:
            raise Failure(f"squeue cannot see job {job}: {queue.stderr.strip()}")
        if queue.returncode != 0 or not queue.stdout.strip():
            break
        time.sleep(0.5)
    submitted.remove(job)
    reports, failures = {}, []
    for i, angle in enumerate(angles):
        result = os.path.join(folder, f"result_{i}.json")
        if os.path.exists(result):
            with open(result) as f:
                reports[angle] = json.load(f)
        else:
            failures.append((angle, os.path.join(folder, f"log_{i}.txt")))
    return reports, failures


def cancel(jobs):
    """Cancels the array jobs and waits until they are gone, so that no task
    writes into a folder the sweep removes."""
    for job in jobs:
        subprocess.run(["scancel", job], capture_output=True)
    deadline = time.monotonic() + 30
    while jobs and time.monotonic() < deadline:
        queue = subprocess.run(["squeue", "-h", "-j", ",".join(jobs), "-o", "%i"], capture_output=True, text=True)
        if queue.returncode != 0 or not queue.stdout.strip():
            break
        time.sleep(0.3)
    jobs.clear()


def spot_points(paths, most=1500):
    """The focal points of the detected photons (an even sample of at most
    `most`) and the wavelength, read from a path file for the spot sheet."""
    points, wavelength, kept_every = [], None, 1
    with open(paths, newline="") as rows:
        reader = csv.reader(rows)
        next(reader, None)
        seen = 0
        for row in reader:
            if wavelength is None:
                wavelength = float(row[1])
            if row[5] != "detected":
                continue
            if seen % kept_every == 0:
                last = 8 + 3 * (int(row[6]) - 1)
                points.append((float(row[last]), float(row[last + 1])))
                if len(points) == 2 * most:
                    points, kept_every = points[::2], kept_every * 2
            seen += 1
    return {"points": points, "wavelength_nm": wavelength}


# Focal lengths for D80 in degrees at 0 degrees, where the plate scale cannot
# be measured: the effective focal length of the nearest angle the sweep
# measured, or, when it measured no other, these. LST and MST: the focal
# plane's height (a paraboloid's focal length; half a sphere's radius). SST and
# SCT: the centroid's distance over tan(0.1 degree), measured with raylume at
# 0.1 degree and 20000 photons (0.95 m and 0.94 m: their secondaries do not
# bring the beam to a sharp focus, see the README).
NOMINAL_FOCAL_LENGTH_M = {"LSTN-design": 28.0, "MSTx-NectarCam": 16.0, "SSTS-design": 0.95, "SCTS-design": 0.94}


def parse_report(angle, found, photons):
    text = found["report"]
    detected = re.search(r"^  detected: (\d+)", text, re.M)
    if not detected:
        raise Failure(f"raylume_psf at {angle:g} degrees printed no detected count")
    number = r"(\S+)"
    centroid = re.search(rf"^  centroid: {number}, {number} m$", text, re.M)
    rms = re.search(rf"^  rms radius: {number} m$", text, re.M)
    radius = re.search(rf"^  \S+% radius: {number} m \(diameter {number} m\)$", text, re.M)
    arrival = re.search(rf"^  arrival time: mean {number} ns, rms spread {number} ns$", text, re.M)
    window = re.search(rf"^  \S+% arrival window: {number} ns$", text, re.M)
    count = int(detected.group(1))
    row = {"angle_deg": angle, "photons": photons, "detected": count, "detected_fraction": count / photons,
           "rms_radius_m": float(rms.group(1)) if rms else None,
           "diameter_m": float(radius.group(2)) if radius else None,
           "centroid_radius_m": math.hypot(float(centroid.group(1)), float(centroid.group(2))) if centroid else None,
           "arrival_mean_ns": float(arrival.group(1)) if arrival else None,
           "arrival_rms_ns": float(arrival.group(2)) if arrival else None,
           "arrival_window_ns": float(window.group(1)) if window else None,
           "design": found["design"], "wavelength_nm": found["wavelength_nm"], "points": found["points"],
           "containment_radius_m": float(radius.group(1)) if radius else None,
           "centroid_m": (float(centroid.group(1)), float(centroid.group(2))) if centroid else None}
    # The plate scale: the centroid's distance from the axis over the tangent
    # of the field angle.
    tangent = math.tan(math.radians(angle))
    row["efl_m"] = row["centroid_radius_m"] / abs(tangent) if tangent != 0 and row["centroid_radius_m"] else None
    return row


def add_angular_sizes(rows):
    """D80 in degrees, with each angle's own effective focal length; at 0, the
    nearest measured angle's, or the design's nominal one."""
    measured = [r for r in rows if r["efl_m"]]
    for r in rows:
        focal = r["efl_m"]
        r["efl_source"] = "measured"
        if focal is None and measured:
            focal = min(measured, key=lambda m: abs(m["angle_deg"] - r["angle_deg"]))["efl_m"]
            r["efl_source"] = "nearest angle"
        if focal is None:
            focal = NOMINAL_FOCAL_LENGTH_M.get(r["design"])
            r["efl_source"] = "nominal"
        r["diameter_deg"] = (math.degrees(math.atan2(r["diameter_m"], focal))
                             if focal and r["diameter_m"] is not None else None)


def csv_text(rows, label):
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow(["angle_deg", "photons", "detected", "detected_fraction", "rms_radius_m", f"{label}_m",
                     "centroid_radius_m", "efl_m", f"{label}_mm", f"{label}_deg", "arrival_mean_ns", "arrival_rms_ns",
                     "arrival_window_ns"])

    def g(value, scale=1.0):
        return "" if value is None else f"{value * scale:.6g}"

    for r in rows:
        writer.writerow([f"{r['angle_deg']:g}", r["photons"], r["detected"], f"{r['detected_fraction']:.6g}",
                         g(r["rms_radius_m"]), g(r["diameter_m"]), g(r["centroid_radius_m"]), g(r["efl_m"]),
                         g(r["diameter_m"], 1e3), g(r["diameter_deg"]), g(r["arrival_mean_ns"]),
                         g(r["arrival_rms_ns"]), g(r["arrival_window_ns"])])
    return text.getvalue()


def millimetres(value):
    return "–" if value is None else f"{value * 1e3:.4g}"


def markdown_text(rows, label, telescope, axis):
    lines = [f"Off-axis sweep of {telescope} along {axis}, {rows[0]['photons']} photons per angle.", "",
             f"| angle (deg) | detected fraction | RMS radius (mm) | {label} (mm) | {label} (deg) | EFL (m) | "
             "time spread (ns) |", "|---:|---:|---:|---:|---:|---:|---:|"]

    def figure(value, digits=4):
        return "–" if value is None else f"{value:.{digits}g}"

    for r in rows:
        lines.append(f"| {r['angle_deg']:g} | {r['detected_fraction']:.4f} | {millimetres(r['rms_radius_m'])} | "
                     f"{millimetres(r['diameter_m'])} | {figure(r['diameter_deg'])} | "
                     f"{figure(r['efl_m']) if r['efl_m'] else '–'} | {figure(r['arrival_rms_ns'])} |")
    return "\n".join(lines) + "\n"


def nice_step(span, target=5):
    """A step of 1, 2 or 5 times a power of ten giving about `target` ticks; None
    when the span is not a positive finite number or too small to divide."""
    if not (math.isfinite(span) and span > 0):
        return None
    raw = span / target
    if not raw > 0:
        return None
    power = 10.0 ** math.floor(math.log10(raw))
    if not power > 0:
        return None
    for m in (1, 2, 5, 10):
        if m * power >= raw:
            return m * power
    return None


def ticks(lo, hi, target=5):
    """Tick values from lo to hi: a whole number of nice steps each, at most a
    dozen of them whatever the span (zero, subnormal or huge); otherwise just
    the two ends."""
    step = nice_step(hi - lo, target)
    if step is not None:
        first, last = math.ceil(lo / step), math.floor(hi / step)
        if 0 <= last - first <= 12:
            return [k * step for k in range(first, last + 1)]
    return [lo] if hi == lo else [lo, hi]


def svg_text(rows, label, telescope, axis):
    """D (left axis, mm) and detected fraction (right axis, %) against angle."""
    width, height = 760, 440
    left, top, plot_w, plot_h = 80, 70, 580, 290
    angles = [r["angle_deg"] for r in rows]
    a_lo, a_hi = min(angles), max(angles)
    diameters = [r["diameter_m"] * 1e3 for r in rows if r["diameter_m"] is not None]
    d_hi = max(diameters) * 1.1 if diameters and max(diameters) > 0 else 1.0
    d_step = nice_step(d_hi) if math.isfinite(d_hi) else None
    if d_step is not None:
        d_hi = d_step * -(-d_hi // d_step)  # the diameter axis ends on a whole tick
    d_ticks = ticks(0.0, d_hi)

    def sx(a):
        span = a_hi - a_lo
        if not (span > 0 and math.isfinite(span)):
            return left + plot_w / 2  # one angle, or a span no double can hold: the middle
        return left + (a - a_lo) / span * plot_w

    def sy_d(d):
        return top + plot_h - d / d_hi * plot_h

    def sy_f(f):
        return top + plot_h - f * plot_h

    blue, orange = "#0072B2", "#E69F00"
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="Helvetica, Arial, sans-serif">',
           '<style>.grid{stroke:#e3e3e3}.tick{font-size:11px;fill:#444}.label{font-size:13px;fill:#222}</style>',
           f'<rect width="{width}" height="{height}" fill="#fff"/>',
           f'<text x="24" y="32" font-size="18" font-weight="bold" fill="#111">{telescope}: spot size and '
           f'throughput off axis</text>',
           f'<text x="24" y="52" font-size="12" fill="#555">field angle along {axis}, {rows[0]["photons"]} photons '
           f'per angle</text>',
           f'<rect x="{left}" y="{top}" width="{plot_w}" height="{plot_h}" fill="#fcfcfc" stroke="#333"/>']
    for a in ticks(a_lo, a_hi):
        out.append(f'<line x1="{sx(a):.1f}" y1="{top}" x2="{sx(a):.1f}" y2="{top + plot_h}" class="grid"/>')
        out.append(f'<text x="{sx(a):.1f}" y="{top + plot_h + 16}" class="tick" text-anchor="middle">{a:g}</text>')
    for d in d_ticks:
        y = sy_d(d)
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{left + plot_w}" y2="{y:.1f}" class="grid"/>')
        out.append(f'<text x="{left - 6}" y="{y + 4:.1f}" class="tick" text-anchor="end" fill="{blue}">{d:.4g}</text>')
    for i in range(6):
        out.append(f'<text x="{left + plot_w + 6}" y="{sy_f(i / 5) + 4:.1f}" class="tick">{i * 20}%</text>')
    out.append(f'<text x="{left + plot_w / 2}" y="{top + plot_h + 38}" class="label" text-anchor="middle">'
               f'field angle (degrees)</text>')
    out.append(f'<text x="{left - 54}" y="{top + plot_h / 2}" class="label" text-anchor="middle" fill="{blue}" '
               f'transform="rotate(-90 {left - 54} {top + plot_h / 2})">{label} (mm)</text>')
    out.append(f'<text x="{left + plot_w + 52}" y="{top + plot_h / 2}" class="label" text-anchor="middle" '
               f'fill="{orange}" transform="rotate(90 {left + plot_w + 52} {top + plot_h / 2})">detected fraction</text>')
    d_points = [(sx(r["angle_deg"]), sy_d(r["diameter_m"] * 1e3)) for r in rows if r["diameter_m"] is not None]
    f_points = [(sx(r["angle_deg"]), sy_f(r["detected_fraction"])) for r in rows]
    for points, colour, marker in ((d_points, blue, "circle"), (f_points, orange, "square")):
        if points:
            out.append(f'<polyline fill="none" stroke="{colour}" stroke-width="2.2" points="'
                       + " ".join(f"{x:.1f},{y:.1f}" for x, y in points) + '"/>')
        for x, y in points:
            if marker == "circle":
                out.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="4" fill="{colour}"/>')
            else:
                out.append(f'<rect x="{x - 4:.1f}" y="{y - 4:.1f}" width="8" height="8" fill="{colour}"/>')
    ly = top + plot_h + 62
    out.append(f'<line x1="{left}" y1="{ly}" x2="{left + 26}" y2="{ly}" stroke="{blue}" stroke-width="2.2"/>'
               f'<circle cx="{left + 13}" cy="{ly}" r="4" fill="{blue}"/>'
               f'<text x="{left + 34}" y="{ly + 4}" class="label">{label}, diameter holding '
               f'{label[1:]}% of the detected photons</text>')
    out.append(f'<line x1="{left + 400}" y1="{ly}" x2="{left + 426}" y2="{ly}" stroke="{orange}" stroke-width="2.2"/>'
               f'<rect x="{left + 409}" y="{ly - 4}" width="8" height="8" fill="{orange}"/>'
               f'<text x="{left + 434}" y="{ly + 4}" class="label">detected fraction</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def spots_svg(rows, label, axis):
    """The spot at every angle side by side on one common scale, each about its
    own centroid with its containment circle, labelled with the field angle,
    design and wavelength: the figure a designer shows first."""
    panel, gap, left, top = 220, 26, 30, 92
    columns = min(len(rows), 5)
    lines_of_panels = -(-len(rows) // columns)
    width = left * 2 + columns * panel + (columns - 1) * gap
    height = top + lines_of_panels * (panel + 78) + 30
    # One scale for all: the largest spot, 98% of its points with room around
    # them, so that a coma tail shows while a few strays do not shrink the rest.
    def reach_of(r):
        if not r["centroid_m"] or not r["points"]:
            return 0.0
        mx, my = r["centroid_m"]
        distances = sorted(max(abs(px - mx), abs(py - my)) for px, py in r["points"])
        return 1.08 * distances[int(0.98 * (len(distances) - 1))] * 1e3

    reach_mm = max([reach_of(r) for r in rows] + [1.3 * r["containment_radius_m"] * 1e3 for r in rows
                                                    if r["containment_radius_m"]] + [1e-3])
    ticks_mm = ticks(0.0, reach_mm)
    bar_mm = ticks_mm[1] - ticks_mm[0] if len(ticks_mm) > 1 else reach_mm
    scale = (panel / 2) / reach_mm
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="Helvetica, Arial, sans-serif">',
           '<style>.label{font-size:12px;fill:#222}.note{font-size:11px;fill:#555}</style>',
           f'<rect width="{width}" height="{height}" fill="#fff"/>',
           f'<text x="{left}" y="32" font-size="18" font-weight="bold" fill="#111">Spots across the field: '
           f'{escape(rows[0]["design"] or "")}</text>',
           f'<text x="{left}" y="52" font-size="12" fill="#555">field angle along {axis}; every spot about its own '
           f'centroid, on one scale; dashed: the {label[1:]}% circle</text>']
    # The common scale bar.
    out.append(f'<rect x="{left}" y="62" width="{bar_mm * scale:.1f}" height="5" fill="#222"/>'
               f'<text x="{left + bar_mm * scale + 8:.1f}" y="68" class="note">{bar_mm:g} mm</text>')
    for i, r in enumerate(rows):
        x0 = left + (i % columns) * (panel + gap)
        y0 = top + (i // columns) * (panel + 78)
        cx, cy = x0 + panel / 2, y0 + panel / 2
        out.append(f'<rect x="{x0}" y="{y0}" width="{panel}" height="{panel}" fill="#fcfcfc" stroke="#333"/>')
        out.append(f'<clipPath id="spot{i}"><rect x="{x0}" y="{y0}" width="{panel}" height="{panel}"/></clipPath>')
        beyond = 0
        if r["centroid_m"] and r["points"]:
            mx, my = r["centroid_m"]
            dots = []
            for px, py in r["points"]:
                dx, dy = (px - mx) * 1e3 * scale, (py - my) * 1e3 * scale
                if abs(dx) > panel / 2 or abs(dy) > panel / 2:
                    beyond += 1
                    continue
                dots.append(f'<circle cx="{cx + dx:.1f}" cy="{cy - dy:.1f}" r="1.2"/>')
            out.append(f'<g fill="#0072B2" fill-opacity="0.55" clip-path="url(#spot{i})">' + "".join(dots) + "</g>")
            out.append(f'<circle cx="{cx}" cy="{cy}" r="{r["containment_radius_m"] * 1e3 * scale:.2f}" fill="none" '
                       f'stroke="#D55E00" stroke-width="1.6" stroke-dasharray="6 4"/>')
        else:
            out.append(f'<text x="{cx}" y="{cy}" class="note" text-anchor="middle">no detected photons</text>')
        wavelength = "" if r["wavelength_nm"] is None else f" · {r['wavelength_nm']:g} nm"
        out.append(f'<text x="{x0}" y="{y0 + panel + 18}" class="label" font-weight="bold">{r["angle_deg"]:g}° · '
                   f'{escape(r["design"] or "")}{wavelength}</text>')
        if r["diameter_m"] is None:
            size = "–"
        elif r["diameter_m"] < 1e-6:
            size = "below 1 um"  # the rounding of the arithmetic, not a size
        else:
            size = f"{r['diameter_m'] * 1e3:.4g} mm"
        out.append(f'<text x="{x0}" y="{y0 + panel + 34}" class="note">{label} {size} · detected '
                   f'{r["detected_fraction"]:.1%}</text>')
        if beyond:
            out.append(f'<text x="{x0}" y="{y0 + panel + 49}" class="note" fill="#D55E00">{beyond} of '
                       f'{len(r["points"])} drawn points beyond the frame</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def parse_options(argv):
    parser = Parser(prog=NAME, description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--telescope", help="a built-in design, traced by raylume_vadi")
    parser.add_argument("--design", help="a design file, traced by raylume_trace, instead of --telescope")
    parser.add_argument("--from", dest="start", default="0")
    parser.add_argument("--to", default="2")
    parser.add_argument("--step", default="0.25")
    parser.add_argument("--angles", help="comma-separated angles in degrees, instead of --from/--to/--step")
    parser.add_argument("--axis", choices=("x", "y"), default="x")
    parser.add_argument("--photons", default="10000")
    parser.add_argument("--fraction", default="0.8")
    parser.add_argument("--jobs", default=str(os.cpu_count() or 1))
    parser.add_argument("--prefix", help="output name without extension (default sweep_TELESCOPE)")
    parser.add_argument("--bin", help="folder holding raylume_vadi and raylume_psf")
    parser.add_argument("--keep", action="store_true", help="keep the path files, in PREFIX_paths/")
    parser.add_argument("--slurm", action="store_true", help="run the angles as one Slurm array job")
    parser.add_argument("--partition", help="with --slurm: the partition to submit to")
    parser.add_argument("--sbatch-arg", action="append", default=[], dest="sbatch_args",
                        help="with --slurm: one more argument for sbatch (repeatable)")
    # Every option's value is the next argument, whatever it looks like:
    # "--angles -1,1" and "--from -2" name negative angles.
    argv = list(sys.argv[1:] if argv is None else argv)
    joined = []
    while argv:
        word = argv.pop(0)
        if word in VALUE_OPTIONS and argv:
            word = f"{word}={argv.pop(0)}"
        joined.append(word)
    options = parser.parse_args(joined)
    for name in ("photons", "jobs"):
        text = getattr(options, name)
        if not text.isdigit() or int(text) < 1:
            raise usage_error(f"--{name} must be a whole number of at least 1, not {text!r}")
        setattr(options, name, int(text))
    options.fraction = finite_number(options.fraction, "--fraction")
    if not 0.0 < options.fraction <= 1.0:
        raise usage_error("--fraction must be a number greater than 0 and at most 1")
    if (options.telescope is None) == (options.design is None):
        raise usage_error("give either --telescope NAME or --design FILE")
    # What names the files: the telescope, or the design file's name, in
    # characters any file system takes.
    stem = options.telescope or os.path.splitext(os.path.basename(options.design))[0]
    options.label = re.sub(r"[^A-Za-z0-9._-]", "_", stem) or "design"
    if not options.slurm and (options.partition is not None or options.sbatch_args):
        raise usage_error("--partition and --sbatch-arg go with --slurm")
    if options.bin is not None and not os.path.isdir(options.bin):
        raise usage_error(f"--bin {options.bin}: no such folder")
    return options


def write_whole(path, text):
    """Writes the file under a temporary name beside it, then renames it, so
    that it is either whole or untouched."""
    folder = os.path.dirname(path) or "."
    handle, temporary = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".")
    try:
        with os.fdopen(handle, "w") as out:
            out.write(text)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def prepare_outputs(prefix, keep):
    """Checks the outputs can be written before anything runs, and makes the
    sweep's own work folder beside them."""
    folder = os.path.dirname(prefix) or "."
    if not os.path.isdir(folder):
        raise Failure(f"cannot write {prefix}.csv: no folder {folder}")
    for extension in (".csv", ".md", ".svg", "_spots.svg"):
        if os.path.isdir(prefix + extension):
            raise Failure(f"cannot write {prefix}{extension}: it is a folder")
    if keep and os.path.lexists(prefix + "_paths"):
        raise Failure(f"{prefix}_paths already exists: move it away or choose another --prefix for --keep")
    try:
        return tempfile.mkdtemp(dir=folder, prefix="." + os.path.basename(prefix) + "_work-")
    except OSError as error:
        raise Failure(f"cannot write in {folder}: {error.strerror}") from None


def stop(children):
    """Stops every child still running and waits for it; each tracer removes
    its own partial file when it is stopped."""
    for child in children:
        if child.poll() is None:
            child.terminate()
    for child in children:
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
    children.clear()


def sweep(options, children, work, submitted):
    angles = angle_list(options)
    tracer = find_program(options.bin, "raylume_vadi" if options.design is None else "raylume_trace")
    psf = find_program(options.bin, "raylume_psf")
    check_tracer(options, tracer)
    prefix = options.prefix or f"sweep_{options.label}"
    work.append(prepare_outputs(prefix, options.keep))
    folder = work[0]

    failures = []
    if options.slurm:
        # The nodes run the programs by these paths: absolute, on the shared file system.
        tracer, psf = os.path.realpath(tracer), os.path.realpath(psf)
        reports, failures = run_on_slurm(angles, options, tracer, psf, os.path.realpath(folder), submitted)
        angles = [a for a in angles if a in reports]
    else:
        reports = run_all(angles, options, tracer, psf, folder, children)
    check_signal()
    if not angles:
        raise failed_tasks(failures, work)
    rows = [parse_report(a, reports[a], options.photons) for a in angles]
    add_angular_sizes(rows)
    label = f"D{options.fraction * 100:g}"
    markdown = markdown_text(rows, label, rows[0]["design"] or options.label, options.axis)
    try:
        write_whole(prefix + ".csv", csv_text(rows, label))
        write_whole(prefix + ".md", markdown)
        write_whole(prefix + ".svg", svg_text(rows, label, rows[0]["design"] or options.label, options.axis))
        write_whole(prefix + "_spots.svg", spots_svg(rows, label, options.axis))
    except OSError as error:
        raise Failure(f"cannot write {error.filename or prefix}: {error.strerror}") from None
    kept = ""
    if options.keep:
        for name in os.listdir(folder):
            if name.endswith(".csv"):
                os.makedirs(prefix + "_paths", exist_ok=True)
                os.replace(os.path.join(folder, name), os.path.join(prefix + "_paths", name))
        kept = f"; path files in {prefix}_paths/"
    print(markdown, end="")
    print(f"\nwrote {prefix}.csv, {prefix}.md, {prefix}.svg and {prefix}_spots.svg{kept}")
    if failures:
        raise failed_tasks(failures, work)


def failed_tasks(failures, work):
    """The failure of a Slurm sweep some of whose tasks failed: one line a
    task, by its angle and the path of its log, which is kept."""
    work.clear()  # the logs stay where they are
    return Failure("\n".join(f"the task for {angle:g} degrees failed: see {log}" for angle, log in failures))


def main(argv=None):
    def interrupt(signum, frame):
        received.append(signum)

    argv = sys.argv[1:] if argv is None else argv
    if argv[:1] == ["--run-task"] and len(argv) == 3:
        return run_task(argv[1], argv[2])
    children = set()
    work = []  # the sweep's own folder, once made
    submitted = []  # Slurm jobs not known to be finished
    code = 0
    signal.signal(signal.SIGINT, interrupt)
    signal.signal(signal.SIGTERM, interrupt)
    try:
        sweep(parse_options(argv), children, work, submitted)
    except Interrupted as stopped:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        name = signal.Signals(stopped.signum).name
        print(f"{NAME}: stopped by {name}; the runs were stopped (or cancelled) and their files removed",
              file=sys.stderr)
        code = 128 + stopped.signum
    except Failure as failure:
        for line in str(failure).splitlines():
            print(f"{NAME}: {line}", file=sys.stderr)
        code = failure.code
    except OSError as error:
        print(f"{NAME}: {error.filename or ''}: {error.strerror}", file=sys.stderr)
        code = 1
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        stop(children)
        cancel(submitted)
        for folder in work:
            shutil.rmtree(folder, ignore_errors=True)
    return code


if __name__ == "__main__":
    sys.exit(main())
