"""Each angle's row, from what raylume_psf measured, and the CSV and Markdown
tables. A column is one entry of COLUMNS: a new measure is a new entry."""

import csv
import dataclasses
import io
import math

from . import designs


@dataclasses.dataclass
class AngleRow:
    angle_deg: float
    photons: int
    detected: int
    detected_fraction: float
    rms_radius_m: float | None
    containment_radius_m: float | None
    diameter_m: float | None  # the containment diameter
    centroid_m: tuple | None
    centroid_radius_m: float | None  # the centroid's distance from the axis
    efl_m: float | None  # the plate scale, measured
    diameter_deg: float | None
    arrival_mean_ns: float | None
    arrival_rms_ns: float | None
    arrival_window_ns: float | None
    wavelength_nm: tuple | None  # (min, max)
    # For the spot sheet: raylume_psf's frame for the spot, whether it is
    # below what a drawing can show, and a sample of its points.
    frame_half_width_m: float | None
    point_like: bool
    points: list


def angle_row(angle, measured):
    spot, arrival = measured["spot"], measured["arrival"]
    centroid = (spot["centroid_m"]["x"], spot["centroid_m"]["y"]) if spot else None
    centroid_radius = math.hypot(*centroid) if centroid else None
    # The plate scale: the centroid's distance from the axis over the tangent
    # of the field angle.
    tangent = math.tan(math.radians(angle))
    wavelength = measured["wavelength_nm"]
    return AngleRow(
        angle_deg=angle, photons=measured["photons"], detected=measured["status_counts"]["detected"],
        detected_fraction=measured["detected_fraction"] or 0.0,
        rms_radius_m=spot["rms_radius_m"] if spot else None,
        containment_radius_m=spot["containment_radius_m"] if spot else None,
        diameter_m=spot["containment_diameter_m"] if spot else None,
        centroid_m=centroid, centroid_radius_m=centroid_radius,
        efl_m=centroid_radius / abs(tangent) if tangent != 0 and centroid_radius else None,
        diameter_deg=None,
        arrival_mean_ns=arrival["mean_ns"] if arrival else None,
        arrival_rms_ns=arrival["rms_ns"] if arrival else None,
        arrival_window_ns=arrival["window_ns"] if arrival else None,
        wavelength_nm=(wavelength["min"], wavelength["max"]) if wavelength else None,
        frame_half_width_m=spot["frame"]["half_width_m"] if spot else None,
        point_like=bool(spot and spot["frame"]["point_like"]),
        points=list(zip(spot["sample"]["x_m"], spot["sample"]["y_m"])) if spot else [])


def add_angular_sizes(rows, design_name):
    """The containment diameter in degrees, atan(D / EFL), with each angle's
    own effective focal length; at 0, the nearest measured angle's, or the
    design's nominal one."""
    measured = [r for r in rows if r.efl_m]
    for r in rows:
        focal = r.efl_m
        if focal is None and measured:
            focal = min(measured, key=lambda m: abs(m.angle_deg - r.angle_deg)).efl_m
        if focal is None:
            focal = designs.nominal_focal_length_m(design_name)
        r.diameter_deg = math.degrees(math.atan2(r.diameter_m, focal)) if focal and r.diameter_m is not None else None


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


COLUMNS = (
    Column("angle_deg", lambda r: f"{r.angle_deg:g}", "angle (deg)", lambda r: f"{r.angle_deg:g}"),
    Column("photons", lambda r: str(r.photons)),
    Column("detected", lambda r: str(r.detected)),
    Column("detected_fraction", lambda r: f"{r.detected_fraction:.6g}", "detected fraction",
           lambda r: f"{r.detected_fraction:.4f}"),
    Column("rms_radius_m", lambda r: exact(r.rms_radius_m), "RMS radius (mm)", lambda r: figure(r.rms_radius_m, 1e3)),
    Column("{D}_m", lambda r: exact(r.diameter_m)),
    Column("centroid_radius_m", lambda r: exact(r.centroid_radius_m)),
    Column("efl_m", lambda r: exact(r.efl_m), "EFL (m)", lambda r: figure(r.efl_m) if r.efl_m else "–"),
    Column("{D}_mm", lambda r: exact(r.diameter_m, 1e3), "{D} (mm)", lambda r: figure(r.diameter_m, 1e3)),
    Column("{D}_deg", lambda r: exact(r.diameter_deg), "{D} (deg)", lambda r: figure(r.diameter_deg)),
    Column("arrival_mean_ns", lambda r: exact(r.arrival_mean_ns)),
    Column("arrival_rms_ns", lambda r: exact(r.arrival_rms_ns), "arrival RMS (ns)", lambda r: figure(r.arrival_rms_ns)),
    Column("arrival_window_ns", lambda r: exact(r.arrival_window_ns)),
)

# The Markdown table's columns, in its order: the effective focal length after
# D80 in degrees, which it explains.
TABLE_ORDER = ("angle_deg", "detected_fraction", "rms_radius_m", "{D}_mm", "{D}_deg", "efl_m", "arrival_rms_ns")


def containment_label(fraction):
    return f"D{fraction * 100:g}"


def csv_text(rows, fraction):
    label = containment_label(fraction)
    text = io.StringIO()
    writer = csv.writer(text, lineterminator="\n")
    writer.writerow([c.csv.format(D=label) for c in COLUMNS])
    for r in rows:
        writer.writerow([c.csv_value(r) for c in COLUMNS])
    return text.getvalue()


def table_columns():
    by_name = {c.csv: c for c in COLUMNS}
    return [by_name[name] for name in TABLE_ORDER]


def markdown_text(rows, fraction, design_name, axis):
    label = containment_label(fraction)
    columns = table_columns()
    lines = [f"Off-axis sweep of {design_name} along {axis}, {rows[0].photons} photons per angle.", "",
             "| " + " | ".join(c.heading.format(D=label) for c in columns) + " |",
             "|" + "---:|" * len(columns)]
    for r in rows:
        lines.append("| " + " | ".join(c.table_value(r) for c in columns) + " |")
    return "\n".join(lines) + "\n"
