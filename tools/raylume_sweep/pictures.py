"""The sweep's pictures: D80, detected fraction, effective area and the loss
to obscurations against angle; the spot sheet, every angle's spot on one
scale; and a through-focus series, the spot's size against the focal
plane's height."""

import math

from . import svg
from .tables import least_of
from .ticks import nice_step, tick_label, ticks_between

BLUE, ORANGE, VERMILION, GREEN = "#0072B2", "#E69F00", "#D55E00", "#009E73"
GROUND, FRAME = "#fcfcfc", "#333333"

# A spot whose points all lie within a micrometre of their centroid, as
# raylume_psf finds it (its JSON's point_like), is the rounding of the
# arithmetic: one mark, not a scale of its own.
SMALLEST_SPOT_MM = 1e-3


def wavelength_text(row):
    if row.wavelength_nm is None:
        return ""
    low, high = row.wavelength_nm
    return f" · {low:g} nm" if low == high else f" · {low:g} to {high:g} nm"


def axis_top(values):
    """The top of an axis from 0 that holds the values with a tenth to spare,
    on a whole tick; 1 for nothing to show."""
    top = max(values) * 1.1 if values and max(values) > 0 else 1.0
    if (step := nice_step(top)) > 0:
        top = step * math.ceil(top / step)
    return top


def sweep_svg(rows, label, design_name, axis, focus_by=None):
    """Two panels against angle: D (left axis, mm) and the detected fraction
    (right axis), with a best focus D there too; below, the effective area
    (left axis, m²) and the share of the light lost to obscurations (right
    axis)."""
    with_best = any(r.best_focus_diameter_m is not None for r in rows)
    width, left, plot_w, plot_h = 760, 80, 580, 230
    # Each panel's legend below its angle axis, a line for each curve.
    top = 70
    lower_top = top + plot_h + (120 if with_best else 100)
    height = lower_top + plot_h + 100
    angles = [r.angle_deg for r in rows]
    a_lo, a_hi = min(angles), max(angles)
    d_hi = axis_top([v * 1e3 for r in rows for v in (r.diameter_m, r.best_focus_diameter_m) if v is not None])
    area_hi = axis_top([r.effective_area_m2 for r in rows if r.effective_area_m2 is not None])

    def sx(a):
        span = a_hi - a_lo
        if not (span > 0 and math.isfinite(span)):
            return left + plot_w / 2  # one angle, or a span no double can hold: the middle
        return left + (a - a_lo) / span * plot_w

    def sy(value, high, panel_top):
        return panel_top + plot_h - value / high * plot_h

    out = svg.start(width, height)
    out += [svg.text(24, 32, f"{design_name}: spot size and throughput off axis", "title"),
            svg.text(24, 52, f"field angle along {axis}, {rows[0].photons} photons per angle", "subtitle")]
    a_ticks, a_step = ticks_between(a_lo, a_hi)

    def panel(panel_top, high, left_label, left_colour, right_label, right_colour):
        """A frame with the angle's grid and ticks below it, the left axis from
        0 to high and the right axis in percent."""
        parts = [svg.rect(left, panel_top, plot_w, plot_h, fill=GROUND, stroke=FRAME)]
        for a in a_ticks:
            parts += [svg.line(sx(a), panel_top, sx(a), panel_top + plot_h, class_="grid"),
                      svg.text(sx(a), panel_top + plot_h + 16, tick_label(a, a_step), "tick", anchor="middle")]
        ticks, tick_step = ticks_between(0.0, high)
        for v in ticks:
            y = sy(v, high, panel_top)
            parts += [svg.line(left, y, left + plot_w, y, class_="grid"),
                      svg.text(left - 6, y + 4, tick_label(v, tick_step), "tick", anchor="end", fill=left_colour)]
        for i in range(6):
            parts.append(svg.text(left + plot_w + 6, sy(i / 5, 1.0, panel_top) + 4, f"{i * 20}%", "tick"))
        parts += [svg.text(left + plot_w / 2, panel_top + plot_h + 38, "field angle (degrees)", "label",
                           anchor="middle"),
                  svg.text(left - 54, panel_top + plot_h / 2, left_label, "label", anchor="middle", fill=left_colour,
                           rotate=-90),
                  svg.text(left + plot_w + 52, panel_top + plot_h / 2, right_label, "label", anchor="middle",
                           fill=right_colour, rotate=90)]
        return parts

    def curve(points, colour, marker, dashed=False):
        if not points:
            return []
        parts = [svg.polyline(points, fill="none", stroke=colour, stroke_width=1.6 if dashed else 2.2,
                              stroke_dasharray="6 4" if dashed else None)]
        if marker == "circle":
            parts += [svg.circle(x, y, 4, fill=colour) for x, y in points]
        elif marker == "square":
            parts += [svg.rect(x - 4, y - 4, 8, 8, fill=colour) for x, y in points]
        return parts

    def legend(x, y, colour, marker, words, dashed=False):
        parts = [svg.line(x, y, x + 26, y, stroke=colour, stroke_width=1.6 if dashed else 2.2,
                          stroke_dasharray="6 4" if dashed else None)]
        if marker == "circle":
            parts.append(svg.circle(x + 13, y, 4, fill=colour))
        elif marker == "square":
            parts.append(svg.rect(x + 9, y - 4, 8, 8, fill=colour))
        return parts + [svg.text(x + 34, y + 4, words, "label")]

    # The spot, and what of the beam is detected.
    out += panel(top, d_hi, f"{label} (mm)", BLUE, "detected fraction", ORANGE)
    out += curve([(sx(r.angle_deg), sy(r.best_focus_diameter_m * 1e3, d_hi, top)) for r in rows
                  if r.best_focus_diameter_m is not None], BLUE, None, dashed=True)
    out += curve([(sx(r.angle_deg), sy(r.diameter_m * 1e3, d_hi, top)) for r in rows if r.diameter_m is not None],
                 BLUE, "circle")
    out += curve([(sx(r.angle_deg), sy(r.detected_fraction, 1.0, top)) for r in rows], ORANGE, "square")
    ly = top + plot_h + 62
    out += legend(left, ly, BLUE, "circle", f"{label}, diameter holding {label[1:]}% of the detected photons")
    out += legend(left + 400, ly, ORANGE, "square", "detected fraction")
    if with_best:
        least = "RMS radius" if focus_by in (None, "rms") else label
        out += legend(left, ly + 20, BLUE, None, f"{label} at each angle's best focus (least {least})", dashed=True)
    # What the telescope collects, and what its obscurations take.
    out += panel(lower_top, area_hi, "effective area (m²)", GREEN, "lost to obscurations", VERMILION)
    out += curve([(sx(r.angle_deg), sy(r.effective_area_m2, area_hi, lower_top)) for r in rows
                  if r.effective_area_m2 is not None], GREEN, "circle")
    out += curve([(sx(r.angle_deg), sy(r.obscured_fraction, 1.0, lower_top)) for r in rows], VERMILION, "square")
    ly = lower_top + plot_h + 62
    out += legend(left, ly, GREEN, "circle", "effective area: the beam's area across times the collected fraction")
    out += legend(left, ly + 20, VERMILION, "square", "share of the photons blocked by an obscuration")
    return svg.finish(out)


def focus_svg(rows, label, design_name, axis, angle, design_z_m):
    """The RMS radius and the containment diameter (mm) against the focal
    plane's distance from the design's (mm: a height's own digits would not
    tell ticks micrometres apart), with the design's focal plane and each
    curve's least marked."""
    width, height = 760, 460
    left, top, plot_w, plot_h = 80, 70, 600, 290
    defocus = [r.defocus_m * 1e3 for r in rows]
    z_lo, z_hi = min(defocus), max(defocus)
    sizes = [v * 1e3 for r in rows for v in (r.rms_radius_m, r.diameter_m) if v is not None]
    s_hi = axis_top(sizes)

    def sx(z):
        span = z_hi - z_lo
        if not (span > 0 and math.isfinite(span)):
            return left + plot_w / 2
        return left + (z - z_lo) / span * plot_w

    def sy(size_mm):
        return top + plot_h - size_mm / s_hi * plot_h

    out = svg.start(width, height)
    out += [svg.text(24, 32, f"{design_name}: through focus at {angle:g}° along {axis}", "title"),
            svg.text(24, 52, f"{rows[0].photons} photons per focal plane; the design's focal plane at "
                             f"z = {design_z_m:.10g} m (dashed)", "subtitle"),
            svg.rect(left, top, plot_w, plot_h, fill=GROUND, stroke=FRAME)]
    z_ticks, z_step = ticks_between(z_lo, z_hi)  # in mm of defocus
    for z in z_ticks:
        out += [svg.line(sx(z), top, sx(z), top + plot_h, class_="grid"),
                svg.text(sx(z), top + plot_h + 16, tick_label(z, z_step), "tick", anchor="middle")]
    s_ticks, s_tick_step = ticks_between(0.0, s_hi)
    for v in s_ticks:
        out += [svg.line(left, sy(v), left + plot_w, sy(v), class_="grid"),
                svg.text(left - 6, sy(v) + 4, tick_label(v, s_tick_step), "tick", anchor="end")]
    if z_lo <= 0 <= z_hi:
        out.append(svg.line(sx(0), top, sx(0), top + plot_h, stroke=FRAME, stroke_width=1.2, stroke_dasharray="5 4"))
    out += [svg.text(left + plot_w / 2, top + plot_h + 38, "focal plane from the design's (mm)", "label",
                     anchor="middle"),
            svg.text(left - 54, top + plot_h / 2, "size (mm)", "label", anchor="middle", rotate=-90)]
    legend_y = top + plot_h + 62
    for i, (name, value, colour) in enumerate((("RMS radius", lambda r: r.rms_radius_m, BLUE),
                                               (f"{label}, diameter holding {label[1:]}%", lambda r: r.diameter_m,
                                                VERMILION))):
        points = [(sx(r.defocus_m * 1e3), sy(value(r) * 1e3)) for r in rows if value(r) is not None]
        if points:
            out.append(svg.polyline(points, fill="none", stroke=colour, stroke_width=2.2))
            out += [svg.circle(x, y, 3, fill=colour) for x, y in points] if len(points) <= 60 else []
        best = least_of(rows, value)
        legend = name
        if best is not None:
            out.append(svg.circle(sx(best.defocus_m * 1e3), sy(value(best) * 1e3), 6, fill="none", stroke=colour,
                                  stroke_width=2))
            legend += f": least {value(best) * 1e3:.4g} mm at z = {best.focal_plane_z_m:.10g} m (circled)"
        ly = legend_y + i * 20
        out += [svg.line(left, ly, left + 26, ly, stroke=colour, stroke_width=2.2),
                svg.text(left + 34, ly + 4, legend, "label")]
    return svg.finish(out)


def label_width(text):
    """About how wide a bold 13 px label is drawn: 0.6 em a character, the
    width of Helvetica's wider letters, so that a label never runs into the
    next panel."""
    return len(text) * 13 * 0.6


def spots_svg(rows, label, design_name, axis):
    """The spot at every angle side by side on one common scale, each about
    its own centroid with its containment circle, labelled with the field
    angle, design and wavelength: the figure a designer shows first."""
    panel, gap, left, top = 220, 26, 30, 92
    columns = min(len(rows), 5)
    lines_of_panels = -(-len(rows) // columns)
    width = left * 2 + columns * panel + (columns - 1) * gap
    # A panel's label names its angle, the design and the wavelength; where
    # that is wider than a panel (a long design name), the design goes on a
    # line of its own under the angle, in every panel alike.
    labels = [(f"{r.angle_deg:g}°", wavelength_text(r)) for r in rows]
    split = any(label_width(f"{angle} · {design_name}{light}") > panel for angle, light in labels)
    below = 78 + (16 if split else 0)
    height = top + lines_of_panels * (panel + below) + 30
    # One scale for all: the widest frame raylume_psf gives a spot that it
    # can draw (98% of its points with room around them).
    reach_mm = max([r.frame_half_width_m * 1e3 for r in rows if r.frame_half_width_m and not r.point_like]
                   + [SMALLEST_SPOT_MM])
    bar_ticks, bar_mm = ticks_between(0.0, reach_mm)
    if bar_mm <= 0:
        bar_mm = reach_mm
    scale = (panel / 2) / reach_mm
    out = svg.start(width, height)
    out += [svg.text(left, 32, f"Spots across the field: {design_name}", "title"),
            svg.text(left, 52, f"field angle along {axis}; every spot about its own centroid, on one scale; "
                               f"dashed: the {label[1:]}% circle", "subtitle"),
            svg.rect(left, 62, bar_mm * scale, 5, fill="#222"),
            svg.text(left + bar_mm * scale + 8, 68, f"{tick_label(bar_mm, bar_mm)} mm", "note")]
    for i, r in enumerate(rows):
        x0 = left + (i % columns) * (panel + gap)
        y0 = top + (i // columns) * (panel + below)
        cx, cy = x0 + panel / 2, y0 + panel / 2
        out += [svg.rect(x0, y0, panel, panel, fill=GROUND, stroke=FRAME),
                svg.clip_path(f"spot{i}", x0, y0, panel, panel)]
        beyond = 0
        if r.centroid_m is None:
            out.append(svg.text(cx, cy, "no detected photons", "note", anchor="middle"))
        elif r.point_like:
            out += [svg.circle(cx, cy, 4, fill=BLUE),
                    svg.text(cx, cy + 24, "spot below 1 um", "note", anchor="middle")]
        else:
            mx, my = r.centroid_m
            dots = []
            for px, py in r.points:
                dx, dy = (px - mx) * 1e3 * scale, (py - my) * 1e3 * scale
                if abs(dx) > panel / 2 or abs(dy) > panel / 2:
                    beyond += 1
                    continue
                dots.append(svg.circle(cx + dx, cy - dy, 1.2))
            out += svg.group(dots, fill=BLUE, fill_opacity=0.55, clip_path=f"url(#spot{i})")
            out.append(svg.circle(cx, cy, r.containment_radius_m * 1e3 * scale, fill="none", stroke=VERMILION,
                                  stroke_width=1.6, stroke_dasharray="6 4"))
        angle, light = labels[i]
        if split:
            out += [svg.text(x0, y0 + panel + 18, f"{angle}{light}", "label", bold=True),
                    svg.text(x0, y0 + panel + 34, design_name, "label")]
        else:
            out.append(svg.text(x0, y0 + panel + 18, f"{angle} · {design_name}{light}", "label", bold=True))
        notes_y = y0 + panel + (50 if split else 34)
        if r.diameter_m is None:
            size = "–"
        elif r.point_like:
            size = "below 1 um"
        else:
            size = f"{r.diameter_m * 1e3:.4g} mm"
        out.append(svg.text(x0, notes_y, f"{label} {size} · detected {r.detected_fraction:.1%}", "note"))
        if beyond:
            out.append(svg.text(x0, notes_y + 15, f"{beyond} of {len(r.points)} drawn points beyond the frame",
                                "note", fill=VERMILION))
    return svg.finish(out)
