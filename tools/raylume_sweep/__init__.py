"""The off-axis sweep: how one design's spot and throughput change with field angle.

For each angle a tracer traces the design (raylume_vadi for a built-in design,
raylume_trace for a design file) and raylume_psf measures the path file, as
JSON. The angles run side by side on this machine, or as one Slurm array job.
The results are written as PREFIX.csv, PREFIX.md, PREFIX.svg and
PREFIX_spots.svg.

Modules, in the order a sweep uses them: command_line (the options),
angles, designs (built-in designs and design files), programs (finding the
programs), context (what a run owns: children, work folder, Slurm job),
measure (trace and measure one angle), local and slurm (the two runners;
node_task is the Slurm task, run as `python3 -m raylume_sweep.node_task`),
tables, ticks, svg and pictures (the outputs), outputs (writing them all or
none), main. Importing any of them does nothing else.
"""
