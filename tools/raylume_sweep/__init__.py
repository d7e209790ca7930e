"""The off-axis sweep: how one design's spot, focus and throughput change with
field angle.

For each angle raylume_trace traces the design (a design file, or a built-in
design as `raylume_trace --print-design` writes it, with its beam filling the
primary) and streams its paths into raylume_psf, which measures them, as
JSON; with --best-focus each angle is traced again at the focal-plane
heights a search tries, and --through-focus measures one angle at a series of
heights instead. The runs go side by side on this machine, or as one Slurm
array job. The results are written as PREFIX.csv, PREFIX.md, PREFIX.svg and
PREFIX_spots.svg (a through-focus series: PREFIX.csv, PREFIX.md and
PREFIX.svg).

Modules, in the order a sweep uses them: command_line (the options),
angles (and focal-plane heights), designs (built-in designs and design
files), programs (finding the programs), context (what a run owns:
children, work folder, Slurm job), measure (trace and measure one angle),
focus (the best-focus search), progress (the line on a terminal), local
and slurm (the two runners; node_task is the Slurm task, run as
`python3 -m raylume_sweep.node_task`), tables,
ticks, svg and pictures (the outputs), outputs (writing them all or none),
main. Importing any of them does nothing else.
"""
