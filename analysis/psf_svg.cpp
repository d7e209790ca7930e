#include "analysis/psf_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

namespace raylume {
namespace {

// Okabe-Ito colours, told apart by most colour-blind readers.
constexpr std::array<const char*, kStatusCount> kStatusColour = {
    "#009E73",  // detected
    "#D55E00",  // blocked_camera
    "#CC79A7",  // blocked_mast
    "#999999",  // missed_primary
    "#E69F00",  // missed_screen
    "#56B4E9",  // no_detector
    "#000000",  // invalid_input
    "#0072B2",  // blocked_obscurer
    "#F0E442",  // escaped_scene
    "#882255",  // interaction_limit
};
constexpr const char* kUnknownColour = "#444444";
constexpr const char* kSpotColour = "#0072B2";
constexpr std::size_t kMostSpotPoints = 4000;

struct Frame {
  double left, top, width, height;
};

constexpr Frame kSpotFrame{84, 100, 400, 400};
constexpr Frame kSideFrame{616, 100, 400, 400};
constexpr double kLegendLeft = 1036;
constexpr double kWidth = 1220;
constexpr double kHeight = 630;

void append(std::string& svg, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& svg, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  char text[512];
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  const auto size = static_cast<std::size_t>(length);
  if (size < sizeof text) {
    svg.append(text, size);
  } else {
    // A long file name: format again into room of the full size.
    const std::size_t start = svg.size();
    svg.resize(start + size + 1);
    std::vsnprintf(svg.data() + start, size + 1, format, again);
    svg.resize(start + size);
  }
  va_end(again);
}

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A step of 1, 2 or 5 times a power of ten giving about `target` ticks.
double nice_step(double span, int target) {
  const double raw = span / target;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10.0 * power;
}

std::string tick_label(double value, double step) {
  char text[32];
  if (std::fabs(value) < step * 1e-6) value = 0.0;
  if (step >= 1e-4 && step < 1e5) {
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
  } else {
    std::snprintf(text, sizeof text, "%.2g", value);
  }
  return text;
}

struct Axis {
  double lo, hi;
  double to_screen(double v, double start, double length) const { return start + (v - lo) / (hi - lo) * length; }
};

void draw_frame_and_ticks(std::string& svg, const Frame& f, const Axis& x, const Axis& y, const char* x_title,
                          const char* y_title) {
  append(svg, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fcfcfc\" stroke=\"#333\"/>\n",
         f.left, f.top, f.width, f.height);
  const double x_step = nice_step(x.hi - x.lo, 5);
  for (double v = std::ceil(x.lo / x_step) * x_step; v <= x.hi + x_step * 1e-9; v += x_step) {
    const double sx = x.to_screen(v, f.left, f.width);
    append(svg, "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" class=\"grid\"/>\n", sx, f.top, sx,
           f.top + f.height);
    append(svg, "<text x=\"%.2f\" y=\"%.1f\" class=\"tick\" text-anchor=\"middle\">%s</text>\n", sx,
           f.top + f.height + 16, tick_label(v, x_step).c_str());
  }
  const double y_step = nice_step(y.hi - y.lo, 5);
  for (double v = std::ceil(y.lo / y_step) * y_step; v <= y.hi + y_step * 1e-9; v += y_step) {
    const double sy = f.top + f.height - (y.to_screen(v, 0.0, f.height));
    append(svg, "<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" class=\"grid\"/>\n", f.left, sy,
           f.left + f.width, sy);
    append(svg, "<text x=\"%.1f\" y=\"%.2f\" class=\"tick\" text-anchor=\"end\">%s</text>\n", f.left - 6, sy + 4,
           tick_label(v, y_step).c_str());
  }
  append(svg, "<text x=\"%.1f\" y=\"%.1f\" class=\"label\" text-anchor=\"middle\">%s</text>\n",
         f.left + f.width / 2, f.top + f.height + 38, x_title);
  append(svg,
         "<text x=\"%.1f\" y=\"%.1f\" class=\"label\" text-anchor=\"middle\" transform=\"rotate(-90 %.1f %.1f)\">%s"
         "</text>\n",
         f.left - 52, f.top + f.height / 2, f.left - 52, f.top + f.height / 2, y_title);
}

void draw_spot(std::string& svg, const PsfTally& tally, const SpotStats& spot) {
  const Frame& f = kSpotFrame;
  // Millimetres about the centroid; the frame shows the containment circle
  // with room around it.
  const double r_mm = spot.containment_radius_m * 1e3;
  const double rms_mm = spot.rms_radius_m * 1e3;
  // The frame holds 98% of the points, so a comet's tail shows while a few
  // strays do not shrink the core; a perfect focus still gets a frame, a
  // billionth of a nanometre across.
  std::vector<double> distances_mm(tally.spot_x_m.size());
  for (std::size_t i = 0; i < distances_mm.size(); ++i) {
    distances_mm[i] = 1e3 * std::hypot(tally.spot_x_m[i] - spot.centroid_x_m, tally.spot_y_m[i] - spot.centroid_y_m);
  }
  const double r98_mm = containment_radius(distances_mm, 0.98).value_or(0.0);
  const double spread = std::max({1.3 * r_mm, 1.15 * rms_mm, 1.08 * r98_mm});
  const double half = spread > 0.0 ? spread : 1e-12;
  const Axis axis{-half, half};
  draw_frame_and_ticks(svg, f, axis, axis, "x − x̄ (mm)", "y − ȳ (mm)");
  append(svg, "<clipPath id=\"spot-clip\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/></clipPath>\n",
         f.left, f.top, f.width, f.height);
  svg += "<g clip-path=\"url(#spot-clip)\">\n";

  const std::size_t n = tally.spot_x_m.size();
  const std::size_t stride = (n + kMostSpotPoints - 1) / kMostSpotPoints;
  const double scale = f.width / (2 * half);
  const double cx = f.left + f.width / 2;
  const double cy = f.top + f.height / 2;
  std::size_t shown = 0;
  append(svg, "<g fill=\"%s\" fill-opacity=\"%.2f\">\n", kSpotColour, n > 1000 ? 0.5 : 0.8);
  for (std::size_t i = 0; i < n; i += stride) {
    const double dx = (tally.spot_x_m[i] - spot.centroid_x_m) * 1e3;
    const double dy = (tally.spot_y_m[i] - spot.centroid_y_m) * 1e3;
    append(svg, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.1f\"/>\n", cx + dx * scale, cy - dy * scale,
           n > 1000 ? 1.4 : 2.2);
    ++shown;
  }
  svg += "</g>\n";
  append(svg,
         "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"none\" stroke=\"#555\" stroke-width=\"1.2\" "
         "stroke-dasharray=\"2 3\"/>\n",
         cx, cy, rms_mm * scale);
  append(svg,
         "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"none\" stroke=\"#D55E00\" stroke-width=\"2\" "
         "stroke-dasharray=\"7 4\"/>\n",
         cx, cy, r_mm * scale);
  append(svg,
         "<path d=\"M%.2f %.2fh16M%.2f %.2fv16\" stroke=\"#000\" stroke-width=\"1.6\" transform=\"translate(-8 -8)\"/>\n",
         cx, cy + 8, cx + 8, cy);
  svg += "</g>\n";

  // Scale bar of one tick step, bottom right inside the frame.
  const double step = nice_step(2 * half, 5);
  const double bar = step * scale;
  const double bx = f.left + f.width - 16 - bar;
  const double by = f.top + f.height - 18;
  append(svg, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"26\" fill=\"#fff\" fill-opacity=\"0.85\"/>\n",
         bx - 8, by - 18, bar + 16);
  append(svg, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"5\" fill=\"#222\"/>\n", bx, by, bar);
  append(svg, "<text x=\"%.2f\" y=\"%.2f\" class=\"tick\" text-anchor=\"middle\">%s mm</text>\n", bx + bar / 2,
         by - 5, tick_label(step, step).c_str());

  append(svg, "<text x=\"%.1f\" y=\"%.1f\" class=\"title2\">Spot diagram, detected photons</text>\n", f.left,
         f.top - 12);
  const double ly = f.top + f.height + 60;
  append(svg,
         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#D55E00\" stroke-width=\"2\" "
         "stroke-dasharray=\"7 4\"/><text x=\"%.1f\" y=\"%.1f\" class=\"legend\">%g%% radius %.4g mm (D = %.4g mm)"
         "</text>\n",
         f.left, ly, f.left + 24, ly, f.left + 30, ly + 4, spot.fraction * 100, r_mm, 2 * r_mm);
  append(svg,
         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#555\" stroke-width=\"1.2\" "
         "stroke-dasharray=\"2 3\"/><text x=\"%.1f\" y=\"%.1f\" class=\"legend\">RMS radius %.4g mm</text>\n",
         f.left, ly + 18, f.left + 24, ly + 18, f.left + 30, ly + 22, rms_mm);
  append(svg,
         "<text x=\"%.1f\" y=\"%.1f\" class=\"note\">+ centroid x̄ = %.6g mm, ȳ = %.6g mm · %zu of %zu "
         "points shown</text>\n",
         f.left, ly + 40, spot.centroid_x_m * 1e3, spot.centroid_y_m * 1e3, shown, n);
}

void draw_no_spot(std::string& svg) {
  const Frame& f = kSpotFrame;
  append(svg, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fcfcfc\" stroke=\"#333\"/>\n",
         f.left, f.top, f.width, f.height);
  append(svg, "<text x=\"%.1f\" y=\"%.1f\" class=\"title2\">Spot diagram</text>\n", f.left, f.top - 12);
  append(svg,
         "<text x=\"%.1f\" y=\"%.1f\" class=\"label\" text-anchor=\"middle\">No detected photons: no spot can be "
         "measured</text>\n",
         f.left + f.width / 2, f.top + f.height / 2);
}

const char* colour_of(const PathRow& row) {
  const auto code = static_cast<std::size_t>(row.path.status);
  return code < kStatusCount ? kStatusColour[code] : kUnknownColour;
}

void draw_side_view(std::string& svg, const PsfTally& tally) {
  const Frame& f = kSideFrame;
  // The frame spans the interaction points; the incoming legs enter from
  // above and are cut at the frame's edge.
  double x_lo = INFINITY, x_hi = -INFINITY, z_lo = INFINITY, z_hi = -INFINITY;
  for (const PathRow& row : tally.sample) {
    const int first = row.path.point_count > 1 ? 1 : 0;
    for (int k = first; k < row.path.point_count; ++k) {
      const Vec3& p = row.path.points[k];
      if (!std::isfinite(p.x) || !std::isfinite(p.z)) continue;
      x_lo = std::min(x_lo, p.x);
      x_hi = std::max(x_hi, p.x);
      z_lo = std::min(z_lo, p.z);
      z_hi = std::max(z_hi, p.z);
    }
    if (std::isfinite(row.path.points[0].x)) {
      x_lo = std::min(x_lo, row.path.points[0].x);
      x_hi = std::max(x_hi, row.path.points[0].x);
    }
  }
  if (!(x_lo < x_hi)) {
    x_lo = std::isfinite(x_lo) ? x_lo - 1 : -1;
    x_hi = x_lo + 2;
  }
  if (!(z_lo < z_hi)) {
    z_lo = std::isfinite(z_lo) ? z_lo - 1 : -1;
    z_hi = z_lo + 2;
  }
  const double x_pad = 0.06 * (x_hi - x_lo);
  const double z_pad = 0.12 * (z_hi - z_lo);
  const Axis x{x_lo - x_pad, x_hi + x_pad};
  const Axis z{z_lo - z_pad, z_hi + 2 * z_pad};
  draw_frame_and_ticks(svg, f, x, z, "x (m)", "z (m)");
  append(svg, "<clipPath id=\"side-clip\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\"/></clipPath>\n",
         f.left, f.top, f.width, f.height);
  // Far points are pulled in to just beyond the frame, which the clip hides.
  const auto screen = [&](const Vec3& p) {
    const double sx = std::clamp(x.to_screen(p.x, f.left, f.width), f.left - 1e4, f.left + f.width + 1e4);
    const double sz =
        std::clamp(f.top + f.height - z.to_screen(p.z, 0.0, f.height), f.top - 1e4, f.top + f.height + 1e4);
    return std::pair{sx, sz};
  };
  // Incoming legs faint, the legs after the first interaction strong: the
  // light's fate is what the eye should follow.
  svg += "<g clip-path=\"url(#side-clip)\" fill=\"none\">\n<g stroke-width=\"0.7\" stroke-opacity=\"0.22\">\n";
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) svg += "</g>\n<g stroke-width=\"0.9\" stroke-opacity=\"0.75\">\n";
    for (const PathRow& row : tally.sample) {
      const int first = pass == 0 ? 0 : 1;
      const int last = pass == 0 ? std::min(1, row.path.point_count - 1) : row.path.point_count - 1;
      if (last - first < 1) continue;
      append(svg, "<polyline stroke=\"%s\" points=\"", colour_of(row));
      for (int k = first; k <= last; ++k) {
        const auto [sx, sz] = screen(row.path.points[k]);
        if (std::isfinite(sx) && std::isfinite(sz)) append(svg, "%.2f,%.2f ", sx, sz);
      }
      svg += "\"/>\n";
    }
  }
  svg += "</g>\n</g>\n";
  append(svg, "<text x=\"%.1f\" y=\"%.1f\" class=\"title2\">Side view: %zu paths, one in %llu</text>\n", f.left,
         f.top - 12, tally.sample.size(), static_cast<unsigned long long>(tally.sample_stride));

  // Legend: the statuses that occur, with their counts.
  double ly = f.top + 10;
  const double lx = kLegendLeft;
  append(svg, "<text x=\"%.1f\" y=\"%.1f\" class=\"label\">status (photons)</text>\n", lx, ly);
  ly += 20;
  const auto entry = [&](const char* colour, std::string_view word, std::uint64_t count) {
    append(svg,
           "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"3\"/>"
           "<text x=\"%.1f\" y=\"%.1f\" class=\"legend\">%.*s (%llu)</text>\n",
           lx, ly, lx + 22, ly, colour, lx + 28, ly + 4, static_cast<int>(word.size()), word.data(),
           static_cast<unsigned long long>(count));
    ly += 18;
  };
  for (std::size_t code = 0; code < kStatusCount; ++code) {
    if (tally.counts.by_status[code] > 0) {
      entry(kStatusColour[code], status_word(static_cast<PathStatus>(code)), tally.counts.by_status[code]);
    }
  }
  if (tally.counts.unknown > 0) entry(kUnknownColour, "unknown", tally.counts.unknown);
}

}  // namespace

std::string psf_svg(std::string_view title, const PsfTally& tally, const std::optional<SpotStats>& spot) {
  std::string svg;
  append(svg,
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
         "font-family=\"Helvetica, Arial, sans-serif\">\n",
         kWidth, kHeight, kWidth, kHeight);
  svg +=
      "<style>.grid{stroke:#e3e3e3;stroke-width:1}.tick{font-size:11px;fill:#444}"
      ".label{font-size:13px;fill:#222}.title2{font-size:14px;font-weight:bold;fill:#222}"
      ".legend{font-size:12px;fill:#222}.note{font-size:11px;fill:#555}</style>\n";
  append(svg, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"#fff\"/>\n", kWidth, kHeight);
  const std::string name = escaped(title);
  append(svg, "<text x=\"24\" y=\"34\" font-size=\"19\" font-weight=\"bold\" fill=\"#111\">PSF of %s</text>\n",
         name.c_str());
  const double percent = tally.photons > 0 ? 100.0 * static_cast<double>(count_of(tally.counts, PathStatus::detected)) / tally.photons : 0.0;
  append(svg, "<text x=\"24\" y=\"56\" font-size=\"13\" fill=\"#555\">%llu photons · %llu detected (%.4g%%)",
         static_cast<unsigned long long>(tally.photons), static_cast<unsigned long long>(count_of(tally.counts, PathStatus::detected)),
         percent);
  if (spot) {
    append(svg, " · RMS radius %.4g mm · D%g %.4g mm", spot->rms_radius_m * 1e3, spot->fraction * 100,
           2e3 * spot->containment_radius_m);
  }
  svg += "</text>\n";
  if (spot) {
    draw_spot(svg, tally, *spot);
  } else {
    draw_no_spot(svg);
  }
  draw_side_view(svg, tally);
  svg += "</svg>\n";
  return svg;
}

}  // namespace raylume
