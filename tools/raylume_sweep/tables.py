"""Each angle's row, from what raylume_trace and raylume_psf measured, and the
CSV and Markdown tables; the through-focus series' rows and tables. A column
is one entry of COLUMNS (or FOCUS_COLUMNS): a new measure is a new entry."""

import csv
import dataclasses
import io
import math


@dataclasses.dataclass
class AngleRow:
    angle_deg: float
    photons: int
    detected: int
    detected_fraction: float
    obscured_fraction: float  # blocked by an obscuration (blocked_obscurer)
    collected_fraction: float | None  # source weight times throughput over the detected, over all the weight
    effective_area_m2: float | None  # the beam's area across times the collected fraction
    rms_radius_m: float | None
    containment_radius_m: float | None
    diameter_m: float | None  # the containment diameter
    centroid_m: tuple | None
    centroid_radius_m: float | None  # the centroid's distance from the axis
    centroid_efl_m: float | None  # that over tan(angle): the effective focal length of image analyses
    chief_ray_radius_m: float | None  # where the chief ray lands, from the axis
    chief_ray_scale_m: float | None  # that over tan(angle): the plate scale
    paraxial_focal_length_m: float | None
    distortion: float | None  # the chief ray's plate scale against the paraxial focal length, less 1
    diameter_deg: float | None  # atan(D / the chief ray's plate scale)
    arrival_mean_ns: float | None
    arrival_rms_ns: float | None
    arrival_window_ns: float | None
    wavelength_nm: tuple | None  # (min, max)
    # With --best-focus: where the figure is least, and the spot there.
    best_focus_z_m: float | None
    best_focus_defocus_m: float | None  # from the design's focal plane
    best_focus_rms_radius_m: float | None
    best_focus_diameter_m: float | None
    # For the spot sheet: raylume_psf's frame for the spot, whether it is
    # below what a drawing can show, and a sample of its points.
    frame_half_width_m: float | None
    point_like: bool
    points: list


def over_tangent(distance_m, angle_deg):
    """A distance from the axis over tan(angle): a focal length; None on the
    axis, where it is 0 over 0."""
    tangent = abs(math.tan(math.radians(angle_deg)))
    return distance_m / tangent if tangent != 0 and distance_m is not None else None


def angle_row(angle, result):
    measured, traced, found = result["psf"], result["trace"], result.get("best_focus")
    spot, arrival = measured["spot"], measured["arrival"]
    centroid = (spot["centroid_m"]["x"], spot["centroid_m"]["y"]) if spot else None
    centroid_radius = math.hypot(*centroid) if centroid else None
    chief = traced["chief_ray_landing_m"]
    chief_radius = math.hypot(chief["x_m"], chief["y_m"]) if chief else None
    chief_scale = over_tangent(chief_radius, angle)
    paraxial = traced["paraxial_focal_length_m"]
    # The spot on the sky by the chief ray's plate scale; on the axis, where
    # that is 0 over 0, by its limit, the paraxial focal length.
    sky_focal_length = chief_scale if chief_scale else paraxial
    diameter = spot["containment_diameter_m"] if spot else None
    wavelength = measured["wavelength_nm"]
    best_spot = found["psf"]["spot"] if found else None
    counts = measured["status_counts"]
    return AngleRow(
        angle_deg=angle, photons=measured["photons"], detected=counts["detected"],
        detected_fraction=measured["detected_fraction"] or 0.0,
        obscured_fraction=counts.get("blocked_obscurer", 0) / measured["photons"],
        collected_fraction=measured.get("collected_fraction"),
        effective_area_m2=(measured.get("effective_area") or {}).get("area_m2"),
        rms_radius_m=spot["rms_radius_m"] if spot else None,
        containment_radius_m=spot["containment_radius_m"] if spot else None,
        diameter_m=diameter, centroid_m=centroid, centroid_radius_m=centroid_radius,
        centroid_efl_m=over_tangent(centroid_radius, angle) or None,
        chief_ray_radius_m=chief_radius, chief_ray_scale_m=chief_scale, paraxial_focal_length_m=paraxial,
        distortion=chief_scale / paraxial - 1 if chief_scale and paraxial else None,
        diameter_deg=(math.degrees(math.atan2(diameter, abs(sky_focal_length)))
                      if diameter is not None and sky_focal_length else None),
        arrival_mean_ns=arrival["mean_ns"] if arrival else None,
        arrival_rms_ns=arrival["rms_ns"] if arrival else None,
        arrival_window_ns=arrival["window_ns"] if arrival else None,
        wavelength_nm=(wavelength["min"], wavelength["max"]) if wavelength else None,
        best_focus_z_m=found["focal_plane_z_m"] if found else None,
        best_focus_defocus_m=found["defocus_m"] if found else None,
        best_focus_rms_radius_m=best_spot["rms_radius_m"] if best_spot else None,
        best_focus_diameter_m=best_spot["containment_diameter_m"] if best_spot else None,
        frame_half_width_m=spot["frame"]["half_width_m"] if spot else None,
        point_like=bool(spot and spot["frame"]["point_like"]),
        points=list(zip(spot["sample"]["x_m"], spot["sample"]["y_m"])) if spot else [])


def exact(value, scale=1.0):
    return "" if value is None else f"{value * scale:.6g}"


def figure(value, scale=1.0):
    return "–" if value is None else f"{value * scale:.4g}"


@dataclasses.dataclass(frozen=True)
class Column:
    csv: str  # the CSV's header, machine-friendly; "{D}" is the containment label, D80
    csv_value: object  # row -> text
    heading: str | None = None  # the Markdown table's, for people; None: not in the table
    table_value: object = None
    present: object = None  # rows -> whether the column is there at all; None: always


def with_best_focus(rows):
    return any(r.best_focus_z_m is not None for r in rows)


COLUMNS = (
    Column("angle_deg", lambda r: f"{r.angle_deg:g}", "angle (deg)", lambda r: f"{r.angle_deg:g}"),
    Column("photons", lambda r: str(r.photons)),
    Column("detected", lambda r: str(r.detected)),
    Column("detected_fraction", lambda r: f"{r.detected_fraction:.6g}", "detected fraction",
           lambda r: f"{r.detected_fraction:.4f}"),
    Column("obscured_fraction", lambda r: f"{r.obscured_fraction:.6g}", "obscured", lambda r: f"{r.obscured_fraction:.4f}"),
    Column("collected_fraction", lambda r: exact(r.collected_fraction)),
    Column("effective_area_m2", lambda r: exact(r.effective_area_m2), "effective area (m²)",
           lambda r: figure(r.effective_area_m2)),
    Column("rms_radius_m", lambda r: exact(r.rms_radius_m), "RMS radius (mm)", lambda r: figure(r.rms_radius_m, 1e3)),
    Column("{D}_m", lambda r: exact(r.diameter_m)),
    Column("centroid_radius_m", lambda r: exact(r.centroid_radius_m)),
    Column("centroid_efl_m", lambda r: exact(r.centroid_efl_m), "centroid EFL (m)", lambda r: figure(r.centroid_efl_m)),
    Column("chief_ray_radius_m", lambda r: exact(r.chief_ray_radius_m)),
    Column("chief_ray_scale_m", lambda r: exact(r.chief_ray_scale_m), "chief-ray scale (m)",
           lambda r: figure(r.chief_ray_scale_m)),
    Column("paraxial_focal_length_m", lambda r: exact(r.paraxial_focal_length_m)),
    # In percent to four decimals: the paraxial focal length raylume_trace
    # finds is good to about 1e-9, which a figure of four significant digits
    # would show as a distortion of 4e-08 % where there is none.
    Column("distortion", lambda r: exact(r.distortion), "distortion (%)",
           lambda r: "–" if r.distortion is None else f"{r.distortion * 100:.4f}"),
    Column("{D}_mm", lambda r: exact(r.diameter_m, 1e3), "{D} (mm)", lambda r: figure(r.diameter_m, 1e3)),
    Column("{D}_deg_by_chief_ray_scale", lambda r: exact(r.diameter_deg), "{D} (deg, by chief-ray scale)",
           lambda r: figure(r.diameter_deg)),
    Column("arrival_mean_ns", lambda r: exact(r.arrival_mean_ns)),
    Column("arrival_rms_ns", lambda r: exact(r.arrival_rms_ns), "arrival RMS (ns)", lambda r: figure(r.arrival_rms_ns)),
    Column("arrival_window_ns", lambda r: exact(r.arrival_window_ns)),
    # A height to a micrometre, the search's tolerance, at any height.
    Column("best_focus_z_m", lambda r: "" if r.best_focus_z_m is None else f"{r.best_focus_z_m:.10g}",
           "best focus z (m)", lambda r: "–" if r.best_focus_z_m is None else f"{r.best_focus_z_m:.7g}", with_best_focus),
    Column("best_focus_defocus_m", lambda r: exact(r.best_focus_defocus_m), present=with_best_focus),
    Column("best_focus_rms_radius_m", lambda r: exact(r.best_focus_rms_radius_m), "RMS there (mm)",
           lambda r: figure(r.best_focus_rms_radius_m, 1e3), with_best_focus),
    Column("best_focus_{D}_m", lambda r: exact(r.best_focus_diameter_m), "{D} there (mm)",
           lambda r: figure(r.best_focus_diameter_m, 1e3), with_best_focus),
)

# The Markdown table's columns, in its order: the plate scale after D80 in
# degrees, which it explains, and the best focus last.
TABLE_ORDER = ("angle_deg", "detected_fraction", "obscured_fraction", "effective_area_m2", "rms_radius_m", "{D}_mm",
               "{D}_deg_by_chief_ray_scale", "chief_ray_scale_m", "distortion", "centroid_efl_m", "arrival_rms_ns",
               "best_focus_z_m", "best_focus_rms_radius_m", "best_focus_{D}_m")


def containment_label(fraction):
    return f"D{fraction * 100:g}"


def present(columns, rows):
    return [c for c in columns if c.present is None or c.present(rows)]


def csv_text(rows, fraction, columns=COLUMNS):
    label = containment_label(fraction)
    columns = present(columns, rows)
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow([c.csv.format(D=label) for c in columns])
    for r in rows:
        writer.writerow([c.csv_value(r) for c in columns])
    return text.getvalue()


def table_columns(rows, columns=COLUMNS, order=TABLE_ORDER):
    by_name = {c.csv: c for c in present(columns, rows)}
    return [by_name[name] for name in order if name in by_name]


def table_lines(rows, fraction, columns, order):
    label = containment_label(fraction)
    shown = table_columns(rows, columns, order)
    lines = ["| " + " | ".join(c.heading.format(D=label) for c in shown) + " |", "|" + "---:|" * len(shown)]
    lines += ["| " + " | ".join(c.table_value(r) for c in shown) + " |" for r in rows]
    return lines


def markdown_text(rows, fraction, design_name, axis, focus_by=None):
    lines = [f"Off-axis sweep of {design_name} along {axis}, {rows[0].photons} photons per angle.", ""]
    lines += table_lines(rows, fraction, COLUMNS, TABLE_ORDER)
    if focus_by is not None:
        what = "RMS radius" if focus_by == "rms" else f"{containment_label(fraction)}"
        lines += ["", f"Best focus: the focal-plane height of least {what} at each angle."]
    return "\n".join(lines) + "\n"


@dataclasses.dataclass
class FocusRow:
    focal_plane_z_m: float
    defocus_m: float  # from the design's focal plane
    photons: int
    detected: int
    detected_fraction: float
    rms_radius_m: float | None
    diameter_m: float | None
    centroid_m: tuple | None


def focus_row(design_z_m, result):
    measured, traced = result["psf"], result["trace"]
    spot = measured["spot"]
    z = traced["focal_plane_z_m"]
    return FocusRow(focal_plane_z_m=z, defocus_m=z - design_z_m, photons=measured["photons"],
                    detected=measured["status_counts"]["detected"],
                    detected_fraction=measured["detected_fraction"] or 0.0,
                    rms_radius_m=spot["rms_radius_m"] if spot else None,
                    diameter_m=spot["containment_diameter_m"] if spot else None,
                    centroid_m=(spot["centroid_m"]["x"], spot["centroid_m"]["y"]) if spot else None)


FOCUS_COLUMNS = (
    Column("focal_plane_z_m", lambda r: f"{r.focal_plane_z_m:.10g}", "focal plane z (m)",
           lambda r: f"{r.focal_plane_z_m:.10g}"),
    Column("defocus_m", lambda r: exact(r.defocus_m), "defocus (mm)", lambda r: f"{r.defocus_m * 1e3:.6g}"),
    Column("photons", lambda r: str(r.photons)),
    Column("detected", lambda r: str(r.detected)),
    Column("detected_fraction", lambda r: f"{r.detected_fraction:.6g}", "detected fraction",
           lambda r: f"{r.detected_fraction:.4f}"),
    Column("rms_radius_m", lambda r: exact(r.rms_radius_m), "RMS radius (mm)", lambda r: figure(r.rms_radius_m, 1e3)),
    Column("{D}_m", lambda r: exact(r.diameter_m), "{D} (mm)", lambda r: figure(r.diameter_m, 1e3)),
    Column("centroid_x_m", lambda r: exact(r.centroid_m[0] if r.centroid_m else None)),
    Column("centroid_y_m", lambda r: exact(r.centroid_m[1] if r.centroid_m else None)),
)
FOCUS_TABLE_ORDER = ("focal_plane_z_m", "defocus_m", "detected_fraction", "rms_radius_m", "{D}_m")


def least_of(rows, value):
    """The row where value(row) is least (the first of equals), or None."""
    measured = [r for r in rows if value(r) is not None]
    return min(measured, key=value) if measured else None


def focus_markdown_text(rows, fraction, design_name, axis, angle, design_z_m):
    label = containment_label(fraction)
    lines = [f"Through focus: {design_name} at {angle:g} degrees along {axis}, {rows[0].photons} photons per "
             f"focal plane; the design's focal plane at z = {design_z_m:.10g} m.", ""]
    lines += table_lines(rows, fraction, FOCUS_COLUMNS, FOCUS_TABLE_ORDER)
    lines.append("")
    for what, value in (("RMS radius", lambda r: r.rms_radius_m), (label, lambda r: r.diameter_m)):
        best = least_of(rows, value)
        if best is not None:
            lines.append(f"Least {what} of these planes: {value(best) * 1e3:.4g} mm at z = {best.focal_plane_z_m:.10g} m.")
    return "\n".join(lines) + "\n"
