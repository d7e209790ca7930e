import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np
import raylume

# A spot diagram: the detected photons' focal-plane points, 1 degree off axis.
lst = raylume.trace("LST", photons=20000, field_x_deg=1)
hit = lst.paths[lst.paths["status"] == 0]
last = hit["point_count"] - 1  # the focal-plane point is the path's last
x_m = np.choose(last, [hit[f"x{k}_m"] for k in range(4)])
y_m = np.choose(last, [hit[f"y{k}_m"] for k in range(4)])
fig, ax = plt.subplots(figsize=(5, 5))
ax.scatter(x_m * 1e3, y_m * 1e3, s=0.5, alpha=0.5)
ax.set(xlabel="x (mm)", ylabel="y (mm)", title="LST, 1° off axis", aspect="equal")
fig.savefig("python_spot.png", dpi=100)

# An encircled-energy curve, as raylume_psf measures it.
fig, ax = plt.subplots(figsize=(5, 4))
for angle in (0, 1, 2):
    traced = raylume.trace("LST", photons=20000, field_x_deg=angle)
    curve = raylume.psf(traced.paths).curve
    ax.plot(curve[:, 0] * 1e3, curve[:, 1], label=f"{angle}°")
ax.set(xlabel="radius about the centroid (mm)", ylabel="enclosed fraction", title="LST encircled energy")
ax.legend()
fig.savefig("python_encircled.png", dpi=100)

# D80 against the off-axis angle, on the sky, for two designs.
angles = np.linspace(0, 2.5, 11)
fig, ax = plt.subplots(figsize=(5, 4))
for name in ("LST", "docs/designs/sst_focused.toml", "docs/designs/sct_focused.toml"):
    traced = [raylume.trace(name, photons=20000, field_x_deg=a) for a in angles]
    focal_length_m = traced[0].summary["paraxial_focal_length_m"]
    spots = [raylume.psf(t.paths, focal_length_m=focal_length_m).as_dict()["spot"] for t in traced]
    d80 = [spot["on_sky"]["containment_diameter_arcmin"] if spot else np.nan for spot in spots]
    ax.plot(angles, d80, "o-", label=traced[0].summary["design"])
ax.set(xlabel="off-axis angle (°)", ylabel="D80 (arcmin)", title="D80 against angle")
ax.legend()
fig.savefig("python_d80.png", dpi=100)
