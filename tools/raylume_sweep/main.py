"""The sweep from its command line to its outputs, and how it ends."""

import os
import signal
import sys

from . import designs, focus, outputs, pictures, tables
from .angles import angle_list, focus_positions
from .command_line import PROGRAM, read_options
from .context import SweepContext
from .errors import Failure, Interrupted, usage_error
from .local import run_locally
from .measure import AngleRun, first_line
from .progress import Progress, wanted
from .programs import find_program, slurm_clients
from .slurm import run_on_slurm


def check_tracer(context, tracer, design, focal_planes):
    """Asks the tracer itself, on one photon, so that the sweep accepts
    exactly the design files (and focal-plane heights) it does."""
    for z in focal_planes:
        command = [tracer, design.path, "--photons", "1", "--output", os.devnull, "--quiet"]
        if z is not None:
            command += ["--focal-plane-z-m", repr(z)]
        check = context.run(command)
        if check.returncode == 2:
            message = first_line(check) if check.err.strip() else "the design is not accepted"
            if z is not None:
                message = "--through-focus: " + message.replace("--focal-plane-z-m:", f"{z:.10g} m:", 1)
            raise usage_error(message)
        if check.returncode != 0:
            raise Failure(first_line(check) if check.err.strip() else f"{os.path.basename(tracer)} does not run")


def usable_cpus():
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def focus_limits(design):
    """The heights a best-focus search may try: within raylume_trace's reach of
    the vertex and below the beam's start, with room for a curved focal
    surface, which rises no more than its radius."""
    highest = design.start_height_m - design.focal_plane_radius_m - focus.TOLERANCE_M
    return -designs.MOST_REACH_M, max(min(designs.MOST_REACH_M, highest), design.focal_plane_z_m)


def make_runs(options, angles, positions, tracer, psf, design, work, label):
    """A run per angle, or per focal-plane height of a through-focus series."""
    planes = [(angle, None) for angle in angles] if positions is None else [(angles[0], z) for z in positions]
    at_once = 1 if options.slurm else min(options.jobs, len(planes))
    # The cores shared between the runs at once; each task of a Slurm job
    # takes the CPUs it was given.
    threads = None if at_once == 1 else max(1, usable_cpus() // at_once)
    return [AngleRun(index=index, angle=angle, tracer=tracer, psf=psf, design=design.path, label=label,
                     axis=options.axis, photons=options.photons, fraction=options.fraction, folder=work,
                     keep=options.keep, threads=threads, focal_plane_z_m=z,
                     best_focus=options.focus_by if options.best_focus else None,
                     focus_limits_m=focus_limits(design) if options.best_focus else None)
            for index, (angle, z) in enumerate(planes)]


def failed_tasks(failures):
    """A Slurm sweep some of whose tasks failed: one line a task, by its
    angle (or focal plane) and the path of its log."""
    def which(run):
        if run.focal_plane_z_m is not None:
            return f"the focal plane at {run.focal_plane_z_m:.10g} m"
        return f"{run.angle:g} degrees"
    return Failure("\n".join(f"the task for {which(run)} failed: see {log}" for run, log in failures))


def sweep_outputs(options, runs, results, design):
    """The sweep's outputs by name: the tables and pictures of every angle, or
    of the through-focus series."""
    if options.through_focus is None:
        rows = [tables.angle_row(run.angle, results[run.index]) for run in runs if run.index in results]
        label_d = tables.containment_label(options.fraction)
        markdown = tables.markdown_text(rows, options.fraction, design.name, options.axis,
                                        options.focus_by if options.best_focus else None)
        texts = (tables.csv_text(rows, options.fraction), markdown,
                 pictures.sweep_svg(rows, label_d, design.name, options.axis,
                                    options.focus_by if options.best_focus else None),
                 pictures.spots_svg(rows, label_d, design.name, options.axis))
    else:
        rows = [tables.focus_row(design.focal_plane_z_m, results[run.index]) for run in runs if run.index in results]
        label_d = tables.containment_label(options.fraction)
        markdown = tables.focus_markdown_text(rows, options.fraction, design.name, options.axis, runs[0].angle,
                                              design.focal_plane_z_m)
        texts = (tables.csv_text(rows, options.fraction, tables.FOCUS_COLUMNS), markdown,
                 pictures.focus_svg(rows, label_d, design.name, options.axis, runs[0].angle, design.focal_plane_z_m))
    return markdown, texts


def sweep(context, argv):
    options = read_options(argv)
    angles = angle_list(options)
    positions = focus_positions(options) if options.through_focus is not None else None
    tracer = find_program(options.bin, "raylume_trace")
    psf = find_program(options.bin, "raylume_psf")
    clients = slurm_clients() if options.slurm else None
    label = designs.file_label(options)
    if options.design is not None:
        design = designs.design_file(options.design)
    else:
        design = designs.built_in_design(context, tracer, options.telescope)
    prefix = options.prefix or f"{'sweep' if positions is None else 'focus'}_{label}"
    names = outputs.output_names(prefix, through_focus=positions is not None)
    folder = outputs.check_outputs(prefix, names, options.keep)
    try:
        work = context.make_work_folder(folder, os.path.basename(prefix))
        if design.path is None:
            design = designs.write_built_in(design, work, label)
    except OSError as error:
        raise Failure(f"cannot write in {folder}: {error.strerror}") from None
    check_tracer(context, tracer, design, [None] if positions is None else [positions[0], positions[-1]])
    runs = make_runs(options, angles, positions, tracer, psf, design, work, label)

    failures = []
    progress = Progress(wanted(options.quiet))
    try:
        if options.slurm:
            results, failures = run_on_slurm(context, runs, clients, options.partition, options.sbatch_args, progress)
            if failures:
                context.keep_work_folder = True  # the logs stay where they are
        else:
            results = run_locally(context, runs, options.jobs, progress)
    finally:
        progress.clear()
    context.check_signal()
    if not results:
        raise failed_tasks(failures)
    markdown, texts = sweep_outputs(options, runs, results, design)
    outputs.write_all(dict(zip(names, texts)))
    kept = ""
    if options.keep:
        outputs.keep_path_files(work, prefix)
        kept = f"; path files in {prefix}_paths/"
    say(markdown + f"\nwrote {', '.join(names[:-1])} and {names[-1]}{kept}\n")
    if failures:
        raise failed_tasks(failures)


def say(text):
    """The table on standard output; a reader that has gone (a closed pipe)
    is a failure said in one line: the outputs are written all the same."""
    try:
        sys.stdout.write(text)
        sys.stdout.flush()
    except BrokenPipeError:
        # Nothing more may go to the broken pipe, not even at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        raise Failure("cannot write the table to standard output (a broken pipe); the outputs are written") from None


def main(argv=None):
    """Runs the sweep and returns its exit code: 0, 1 for a failure, 2 for a
    usage error, 128 + N for signal N."""
    argv = sys.argv[1:] if argv is None else argv
    try:
        with SweepContext() as context:
            sweep(context, argv)
    except Interrupted as stopped:
        name = signal.Signals(stopped.signum).name
        print(f"{PROGRAM}: stopped by {name}; the runs were stopped (or cancelled) and their files removed",
              file=sys.stderr)
        return 128 + stopped.signum
    except Failure as failure:
        for line in str(failure).splitlines():
            print(f"{PROGRAM}: {line}", file=sys.stderr)
        return failure.code
    except OSError as error:
        where = f"{error.filename}: " if error.filename else ""
        print(f"{PROGRAM}: {where}{error.strerror or error}", file=sys.stderr)
        return 1
    return 0


def entry():
    """The installed command's entry point."""
    sys.exit(main())
