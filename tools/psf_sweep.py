#!/usr/bin/env python3
"""Off-axis sweep: how one design's spot and throughput change with field angle.

For each angle, raylume_vadi traces the design with that field angle and
raylume_psf measures the resulting path file. The angles are independent, so
they run side by side, one process per core. The results are written as
PREFIX.csv, PREFIX.md (a Markdown table) and PREFIX.svg (D80 and detected
fraction against angle). The path files are removed unless --keep is given.

    python3 tools/psf_sweep.py --telescope LST [--from 0 --to 2 --step 0.25]
        [--angles 0,0.5,1] [--axis x|y] [--photons 10000] [--fraction 0.8]
        [--jobs N] [--prefix sweep_LST] [--bin build] [--keep]
"""

import argparse
import concurrent.futures
import csv
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def angle_list(options):
    if options.angles:
        return [float(a) for a in options.angles.split(",")]
    count = int(round((options.to - options.start) / options.step)) + 1
    return [round(options.start + i * options.step, 10) for i in range(count)]


def find_program(bin_dir, name):
    for candidate in ([os.path.join(bin_dir, name)] if bin_dir else []) + [os.path.join(ROOT, "build", name)]:
        if os.access(candidate, os.X_OK):
            return candidate
    found = shutil.which(name)
    if not found:
        sys.exit(f"cannot find {name}: build the project or give --bin")
    return found


def measure(angle, options, vadi, psf, folder):
    """Trace one angle and measure its spot; returns one row of the table."""
    paths = os.path.join(folder, f"{options.telescope}_{options.axis}{angle:g}.csv")
    trace = subprocess.run([vadi, "--telescope", options.telescope, f"--field-{options.axis}-deg", repr(angle),
                            "--photons", str(options.photons), "--output", paths], capture_output=True, text=True)
    if trace.returncode != 0:
        raise RuntimeError(f"raylume_vadi at {angle} degrees: {trace.stderr.strip() or trace.stdout.strip()}")
    report = subprocess.run([psf, paths, "--fraction", repr(options.fraction)], capture_output=True, text=True)
    if report.returncode != 0:
        raise RuntimeError(f"raylume_psf at {angle} degrees: {report.stderr.strip()}")
    if not options.keep:
        os.remove(paths)
    text = report.stdout
    detected = int(re.search(r"^  detected: (\d+)", text, re.M).group(1))
    rms = re.search(r"^  rms radius: (\S+) m$", text, re.M)
    radius = re.search(r"^  \S+% radius: (\S+) m \(diameter (\S+) m\)$", text, re.M)
    return {"angle_deg": angle, "photons": options.photons, "detected": detected,
            "detected_fraction": detected / options.photons,
            "rms_radius_m": float(rms.group(1)) if rms else None,
            "diameter_m": float(radius.group(2)) if radius else None}


def write_csv(path, rows, label):
    with open(path, "w", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(["angle_deg", "photons", "detected", "detected_fraction", "rms_radius_m", f"{label}_m"])
        for r in rows:
            writer.writerow([f"{r['angle_deg']:g}", r["photons"], r["detected"], f"{r['detected_fraction']:.6g}",
                             "" if r["rms_radius_m"] is None else f"{r['rms_radius_m']:.6g}",
                             "" if r["diameter_m"] is None else f"{r['diameter_m']:.6g}"])


def millimetres(value):
    return "–" if value is None else f"{value * 1e3:.4g}"


def write_markdown(path, rows, label, telescope, axis):
    lines = [f"Off-axis sweep of {telescope} along {axis}, {rows[0]['photons']} photons per angle.", "",
             f"| angle (deg) | detected fraction | RMS radius (mm) | {label} (mm) |", "|---:|---:|---:|---:|"]
    for r in rows:
        lines.append(f"| {r['angle_deg']:g} | {r['detected_fraction']:.4f} | {millimetres(r['rms_radius_m'])} | "
                     f"{millimetres(r['diameter_m'])} |")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def nice_step(span, target=5):
    import math
    raw = span / target
    power = 10 ** math.floor(math.log10(raw))
    for m in (1, 2, 5, 10):
        if m * power >= raw:
            return m * power


def write_svg(path, rows, label, telescope, axis):
    """D (left axis, mm) and detected fraction (right axis, %) against angle."""
    width, height = 760, 440
    left, top, plot_w, plot_h = 80, 70, 580, 290
    angles = [r["angle_deg"] for r in rows]
    a_lo, a_hi = min(angles), max(angles)
    if a_hi == a_lo:
        a_hi = a_lo + 1
    diameters = [r["diameter_m"] * 1e3 for r in rows if r["diameter_m"] is not None]
    d_hi = max(diameters) * 1.1 if diameters and max(diameters) > 0 else 1.0
    d_step = nice_step(d_hi)
    d_hi = d_step * -(-d_hi // d_step)
    # The diameter axis ends on a whole tick.

    def sx(a):
        return left + (a - a_lo) / (a_hi - a_lo) * plot_w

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
    a_step = nice_step(a_hi - a_lo)
    a = a_step * -(-a_lo // a_step)
    while a <= a_hi + 1e-9:
        out.append(f'<line x1="{sx(a):.1f}" y1="{top}" x2="{sx(a):.1f}" y2="{top + plot_h}" class="grid"/>')
        out.append(f'<text x="{sx(a):.1f}" y="{top + plot_h + 16}" class="tick" text-anchor="middle">{a:g}</text>')
        a += a_step
    d = 0.0
    while d <= d_hi * (1 + 1e-9):
        y = sy_d(d)
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{left + plot_w}" y2="{y:.1f}" class="grid"/>')
        out.append(f'<text x="{left - 6}" y="{y + 4:.1f}" class="tick" text-anchor="end" fill="{blue}">{d:.4g}</text>')
        d += d_step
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
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--telescope", required=True)
    parser.add_argument("--from", dest="start", type=float, default=0.0)
    parser.add_argument("--to", type=float, default=2.0)
    parser.add_argument("--step", type=float, default=0.25)
    parser.add_argument("--angles", help="comma-separated angles in degrees, instead of --from/--to/--step")
    parser.add_argument("--axis", choices=("x", "y"), default="x")
    parser.add_argument("--photons", type=int, default=10000)
    parser.add_argument("--fraction", type=float, default=0.8)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--prefix", help="output name without extension (default sweep_TELESCOPE)")
    parser.add_argument("--bin", help="folder holding raylume_vadi and raylume_psf")
    parser.add_argument("--keep", action="store_true", help="keep the path files, in PREFIX_paths/")
    options = parser.parse_args()
    if not 0.0 < options.fraction <= 1.0:
        sys.exit("--fraction must be a number greater than 0 and at most 1")

    vadi, psf = find_program(options.bin, "raylume_vadi"), find_program(options.bin, "raylume_psf")
    prefix = options.prefix or f"sweep_{options.telescope}"
    folder = prefix + "_paths"
    os.makedirs(folder, exist_ok=True)
    label = f"D{options.fraction * 100:g}"
    angles = angle_list(options)
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
            rows = list(pool.map(lambda a: measure(a, options, vadi, psf, folder), angles))
    except RuntimeError as error:
        sys.exit(str(error))
    finally:
        if not options.keep:
            shutil.rmtree(folder, ignore_errors=True)
    write_csv(prefix + ".csv", rows, label)
    write_markdown(prefix + ".md", rows, label, options.telescope, options.axis)
    write_svg(prefix + ".svg", rows, label, options.telescope, options.axis)
    with open(prefix + ".md") as table:
        print(table.read(), end="")
    print(f"\nwrote {prefix}.csv, {prefix}.md and {prefix}.svg" + (f"; path files in {folder}/" if options.keep else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
