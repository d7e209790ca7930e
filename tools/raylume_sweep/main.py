"""The sweep from its command line to its outputs, and how it ends."""

import os
import signal
import sys

from . import designs, outputs, pictures, tables
from .angles import angle_list
from .command_line import PROGRAM, read_options
from .context import SweepContext
from .errors import Failure, Interrupted, usage_error
from .local import run_locally
from .measure import AngleRun, first_line, path_file_name, trace_command
from .programs import find_program, slurm_clients
from .slurm import run_on_slurm


def check_tracer(context, run):
    """Asks the tracer itself, on one photon, so that the sweep accepts
    exactly the names and design files it does."""
    check = context.run(trace_command(run, photons=1, output=os.devnull))
    if check.returncode == 2:
        raise usage_error(first_line(check) if check.err.strip() else "the design is not accepted")
    if check.returncode != 0:
        raise Failure(first_line(check) if check.err.strip() else f"{os.path.basename(run.tracer)} does not run")


def angle_runs(options, angles, tracer, psf, folder, label):
    # One thread per tracer when several runs share this machine's cores.
    threads = 1 if options.design is not None and options.jobs > 1 and not options.slurm else None
    return [AngleRun(angle=angle, tracer=tracer, psf=psf, telescope=options.telescope, design=options.design,
                     axis=options.axis, photons=options.photons, fraction=options.fraction,
                     paths=os.path.join(folder, path_file_name(label, options.axis, angle)), keep=options.keep,
                     threads=threads)
            for angle in angles]


def failed_tasks(failures):
    """A Slurm sweep some of whose tasks failed: one line a task, by its
    angle and the path of its log."""
    return Failure("\n".join(f"the task for {angle:g} degrees failed: see {log}" for angle, log in failures))


def sweep(context, argv):
    options = read_options(argv)
    angles = angle_list(options)
    tracer = find_program(options.bin, "raylume_vadi" if options.design is None else "raylume_trace")
    psf = find_program(options.bin, "raylume_psf")
    clients = slurm_clients() if options.slurm else None
    label = designs.file_label(options)
    check_tracer(context, angle_runs(options, [0.0], tracer, psf, os.devnull, label)[0])
    design_name = designs.design_name(options)
    prefix = options.prefix or f"sweep_{label}"
    folder = outputs.check_outputs(prefix, options.keep)
    try:
        work = context.make_work_folder(folder, os.path.basename(prefix))
    except OSError as error:
        raise Failure(f"cannot write in {folder}: {error.strerror}") from None
    runs = angle_runs(options, angles, tracer, psf, work, label)

    failures = []
    if options.slurm:
        results, failures = run_on_slurm(context, runs, clients, options.partition, options.sbatch_args)
        if failures:
            context.keep_work_folder = True  # the logs stay where they are
    else:
        results = run_locally(context, runs, options.jobs)
    context.check_signal()
    if not results:
        raise failed_tasks(failures)
    rows = [tables.angle_row(angle, results[angle]) for angle in angles if angle in results]
    tables.add_angular_sizes(rows, design_name)
    label_d = tables.containment_label(options.fraction)
    markdown = tables.markdown_text(rows, options.fraction, design_name, options.axis)
    names = outputs.output_names(prefix)
    outputs.write_all(dict(zip(names, (tables.csv_text(rows, options.fraction), markdown,
                                       pictures.sweep_svg(rows, label_d, design_name, options.axis),
                                       pictures.spots_svg(rows, label_d, design_name, options.axis)))))
    kept = ""
    if options.keep:
        outputs.keep_path_files(work, prefix)
        kept = f"; path files in {prefix}_paths/"
    print(markdown, end="")
    print(f"\nwrote {', '.join(names[:-1])} and {names[-1]}{kept}")
    if failures:
        raise failed_tasks(failures)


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
        print(f"{PROGRAM}: {error.filename or ''}: {error.strerror}", file=sys.stderr)
        return 1
    return 0


def entry():
    """The installed command's entry point."""
    sys.exit(main())
