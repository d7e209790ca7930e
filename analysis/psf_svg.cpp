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
constexpr Frame kArrivalFrame{84, 680, 400, 280};
constexpr Frame kCurveFrame{616, 680, 400, 280};
constexpr double kLegendLeft = 1036;
constexpr double kWidth = 1220;
constexpr double kHeight = 1060;
// A spot whose points all lie closer than this to their centroid is below
// what the drawing (and, on axis, the arithmetic) can show.
constexpr double kSmallestSpotM = 1e-6;
constexpr int kArrivalBins = 40;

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

// A step of 1, 2 or 5 times a power of ten giving about `target` ticks; 0
// when the span is no positive finite number or too small to divide.
double nice_step(double span, int target) {
  const double raw = span / target;
  if (!(raw > 0.0) || !std::isfinite(raw)) return 0.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  if (!(power > 0.0)) return 0.0;
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10.0 * power;
}

// Tick values from lo to hi, whole multiples of a nice step: never more than
// a dozen, whatever the span (zero, subnormal or huge); otherwise the ends.
struct Ticks {
  std::vector<double> values;
  double step = 0.0;
};

Ticks ticks_between(double lo, double hi) {
  const double step = nice_step(hi - lo, 5);
  if (step > 0.0) {
    const double first = std::ceil(lo / step);
    const double last = std::floor(hi / step);
    if (last - first >= 0.0 && last - first <= 12.0) {
      Ticks ticks{{}, step};
      for (double k = first; k <= last; k += 1.0) ticks.values.push_back(k * step);
      return ticks;
    }
  }
  return {{lo, hi}, hi - lo};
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

// Every length and time in the captions and legends: four significant
// digits, trailing zeros kept, so that 19.00 and 37.99 read alike.
std::string figure(double value) {
  if (value == 0.0) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%#.4g", value);
  std::string out = text;
  if (out.back() == '.') out.pop_back();
  return out;
}

struct Axis {
  double lo, hi;
  double to_screen(double v, double start, double length) const { return start + (v - lo) / (hi - lo) * length; }
};

void draw_frame_and_ticks(std::string& svg, const Frame& f, const Axis& x, const Axis& y, const char* x_title,
                          const char* y_title) {
  append(svg, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fcfcfc\" stroke=\"#333\"/>\n",
         f.left, f.top, f.width, f.height);
  const Ticks x_ticks = ticks_between(x.lo, x.hi);
  for (const double v : x_ticks.values) {
    const double sx = x.to_screen(v, f.left, f.width);
    append(svg, "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" class=\"grid\"/>\n", sx, f.top, sx,
           f.top + f.height);
    append(svg, "<text x=\"%.2f\" y=\"%.1f\" class=\"tick\" text-anchor=\"middle\">%s</text>\n", sx,
           f.top + f.height + 16, tick_label(v, x_ticks.step).c_str());
  }
  const Ticks y_ticks = ticks_between(y.lo, y.hi);
  for (const double v : y_ticks.values) {
    const double sy = f.top + f.height - (y.to_screen(v, 0.0, f.height));
    append(svg, "<line x1=\"%.1f\" y1=\"%.2f\" x2=\"%.1f\" y2=\"%.2f\" class=\"grid\"/>\n", f.left, sy,
           f.left + f.width, sy);
    append(svg, "<text x=\"%.1f\" y=\"%.2f\" class=\"tick\" text-anchor=\"end\">%s</text>\n", f.left - 6, sy + 4,
           tick_label(v, y_ticks.step).c_str());
  }
  append(svg, "<text x=\"%.1f\" y=\"%.1f\" class=\"label\" text-anchor=\"middle\">%s</text>\n",
         f.left + f.width / 2, f.top + f.height + 38, x_title);
  append(svg,
         "<text x=\"%.1f\" y=\"%.1f\" class=\"label\" text-anchor=\"middle\" transform=\"rotate(-90 %.1f %.1f)\">%s"
         "</text>\n",
         f.left - 52, f.top + f.height / 2, f.left - 52, f.top + f.height / 2, y_title);
}

void draw_panel_title(std::string& svg, const Frame& f, const char* title) {
  append(svg, "<text x=\"%.1f\" y=\"%.1f\" class=\"title2\">%s</text>\n", f.left, f.top - 12, title);
}

// A spot smaller than a micrometre is rounding, not optics: one mark and what
// it means, instead of a grid of noise.
void draw_point_spot(std::string& svg, const PsfTally& tally, const SpotStats& spot, double farthest_m) {
  const Frame& f = kSpotFrame;
  append(svg, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fcfcfc\" stroke=\"#333\"/>\n",
         f.left, f.top, f.width, f.height);
  const double cx = f.left + f.width / 2;
  const double cy = f.top + f.height / 2;
  append(svg, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"5\" fill=\"%s\"/>\n", cx, cy, kSpotColour);
  append(svg, "<text x=\"%.1f\" y=\"%.1f\" class=\"label\" text-anchor=\"middle\">spot below 1 um</text>\n", cx,
         cy + 30);
  append(svg,
         "<text x=\"%.1f\" y=\"%.1f\" class=\"note\" text-anchor=\"middle\">all %zu points lie within %s m of "
         "their centroid</text>\n",
         cx, cy + 48, tally.spot_x_m.size(), figure(farthest_m).c_str());
  draw_panel_title(svg, f, "Spot diagram, detected photons");
  const double ly = f.top + f.height + 24;
  append(svg,
         "<text x=\"%.1f\" y=\"%.1f\" class=\"legend\">%g%% radius %s mm · RMS radius %s mm</text>\n"
         "<text x=\"%.1f\" y=\"%.1f\" class=\"note\">+ centroid x̄ = %s mm, ȳ = %s mm</text>\n",
         f.left, ly, spot.fraction * 100, figure(spot.containment_radius_m * 1e3).c_str(),
         figure(spot.rms_radius_m * 1e3).c_str(), f.left, ly + 20, figure(spot.centroid_x_m * 1e3).c_str(),
         figure(spot.centroid_y_m * 1e3).c_str());
}

void draw_spot(std::string& svg, const PsfTally& tally, const SpotStats& spot) {
  const Frame& f = kSpotFrame;
  const std::size_t n = tally.spot_x_m.size();
  std::vector<double> distances_m = distances_from_centroid(tally, spot);
  const double farthest_m = n > 0 ? *std::max_element(distances_m.begin(), distances_m.end()) : 0.0;
  if (farthest_m < kSmallestSpotM) {
    draw_point_spot(svg, tally, spot, farthest_m);
    return;
  }
  // The frame holds 98% of the points, so a comet's tail shows while a few
  // strays do not shrink the core; those beyond it are counted at its edge.
  const double r_mm = spot.containment_radius_m * 1e3;
  const double rms_mm = spot.rms_radius_m * 1e3;
  const double r98_mm = 1e3 * containment_radius(distances_m, 0.98).value_or(0.0);
  const double half = std::max({1.3 * r_mm, 1.15 * rms_mm, 1.08 * r98_mm, kSmallestSpotM * 1e3});
  const Axis axis{-half, half};
  draw_frame_and_ticks(svg, f, axis, axis, "x − x̄ (mm)", "y − ȳ (mm)");

  const std::size_t stride = (n + kMostSpotPoints - 1) / kMostSpotPoints;
  const double scale = f.width / (2 * half);
  const double cx = f.left + f.width / 2;
  const double cy = f.top + f.height / 2;
  std::size_t shown = 0;
  // Points beyond the frame, by the side they lie past: right, top, left,
  // bottom. All of them are counted; of those inside, an even sample is drawn.
  std::array<std::size_t, 4> beyond{};
  append(svg, "<g fill=\"%s\" fill-opacity=\"%.2f\">\n", kSpotColour, n > 1000 ? 0.5 : 0.8);
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = (tally.spot_x_m[i] - spot.centroid_x_m) * 1e3;
    const double dy = (tally.spot_y_m[i] - spot.centroid_y_m) * 1e3;
    if (std::fabs(dx) > half || std::fabs(dy) > half) {
      const std::size_t side = std::fabs(dx) >= std::fabs(dy) ? (dx > 0 ? 0 : 2) : (dy > 0 ? 1 : 3);
      ++beyond[side];
      continue;
    }
    if (i % stride != 0) continue;
    append(svg, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.1f\"/>\n", cx + dx * scale, cy - dy * scale,
           n > 1000 ? 1.4 : 2.2);
    ++shown;
  }
  svg += "</g>\n";
  // An arrow at the middle of each edge that points lie past, with their count.
  constexpr std::array<std::array<double, 2>, 4> kOutward = {{{1, 0}, {0, -1}, {-1, 0}, {0, 1}}};
  for (std::size_t side = 0; side < 4; ++side) {
    if (beyond[side] == 0) continue;
    const double ux = kOutward[side][0];
    const double uy = kOutward[side][1];
    const double tip_x = cx + ux * (f.width / 2 - 4);
    const double tip_y = cy + uy * (f.height / 2 - 4);
    const double base_x = tip_x - ux * 14;
    const double base_y = tip_y - uy * 14;
    // The count sits beside the arrow, on a white ground over the points.
    const double label_x = base_x - ux * 34 + (ux == 0 ? 44 : 0);
    const double label_y = base_y - uy * 20 + (uy == 0 ? 4 : 0);
    append(svg,
           "<path d=\"M%.1f %.1fL%.1f %.1fL%.1f %.1fZ\" fill=\"#D55E00\"/>\n"
           "<rect x=\"%.1f\" y=\"%.1f\" width=\"60\" height=\"15\" fill=\"#fff\" fill-opacity=\"0.9\"/>\n"
           "<text x=\"%.1f\" y=\"%.1f\" class=\"note\" text-anchor=\"middle\" fill=\"#D55E00\">%zu beyond</text>\n",
           tip_x, tip_y, base_x - uy * 7, base_y - ux * 7, base_x + uy * 7, base_y + ux * 7, label_x - 30,
           label_y - 11, label_x, label_y, beyond[side]);
  }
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

  // Scale bar of one tick step, bottom right inside the frame.
  const double step = ticks_between(-half, half).step;
  const double bar = step * scale;
  const double bx = f.left + f.width - 16 - bar;
  const double by = f.top + f.height - 18;
  append(svg, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"26\" fill=\"#fff\" fill-opacity=\"0.85\"/>\n",
         bx - 8, by - 18, bar + 16);
  append(svg, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"5\" fill=\"#222\"/>\n", bx, by, bar);
  append(svg, "<text x=\"%.2f\" y=\"%.2f\" class=\"tick\" text-anchor=\"middle\">%s mm</text>\n", bx + bar / 2,
         by - 5, tick_label(step, step).c_str());

  draw_panel_title(svg, f, "Spot diagram, detected photons");
  const double ly = f.top + f.height + 60;
  append(svg,
         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#D55E00\" stroke-width=\"2\" "
         "stroke-dasharray=\"7 4\"/><text x=\"%.1f\" y=\"%.1f\" class=\"legend\">%g%% radius %s mm (D = %s mm)"
         "</text>\n",
         f.left, ly, f.left + 24, ly, f.left + 30, ly + 4, spot.fraction * 100, figure(r_mm).c_str(),
         figure(2 * r_mm).c_str());
  append(svg,
         "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#555\" stroke-width=\"1.2\" "
         "stroke-dasharray=\"2 3\"/><text x=\"%.1f\" y=\"%.1f\" class=\"legend\">RMS radius %s mm</text>\n",
         f.left, ly + 18, f.left + 24, ly + 18, f.left + 30, ly + 22, figure(rms_mm).c_str());
  const std::size_t outside = beyond[0] + beyond[1] + beyond[2] + beyond[3];
  append(svg, "<text x=\"%.1f\" y=\"%.1f\" class=\"note\">+ centroid x̄ = %s mm, ȳ = %s mm · %zu of %zu points drawn",
         f.left, ly + 40, figure(spot.centroid_x_m * 1e3).c_str(), figure(spot.centroid_y_m * 1e3).c_str(), shown, n);
  if (stride > 1) append(svg, ", one in %zu", stride);
  if (outside > 0) append(svg, "; %zu beyond the frame, at the arrows", outside);
  svg += "</text>\n";
}

// The arrival times of the detected photons about their mean, with the mean
// and the shortest window that holds the fraction.
void draw_arrivals(std::string& svg, const PsfTally& tally, const ArrivalStats& arrivals) {
  const Frame& f = kArrivalFrame;
  draw_panel_title(svg, f, "Arrival times, detected photons");
  const auto [lo_it, hi_it] = std::minmax_element(tally.arrival_ns.begin(), tally.arrival_ns.end());
  const double lo = *lo_it - arrivals.mean_ns;
  const double hi = *hi_it - arrivals.mean_ns;
  const double ly = f.top + f.height + 60;
  append(svg,
         "<text x=\"%.1f\" y=\"%.1f\" class=\"legend\">mean %s ns · RMS spread %s ns · %g%% within %s ns</text>\n",
         f.left, ly, figure(arrivals.mean_ns).c_str(), figure(arrivals.rms_ns).c_str(), arrivals.fraction * 100,
         figure(arrivals.window_ns).c_str());
  // A spread below a femtosecond is the rounding of path lengths of tens of
  // metres: one bar, said as such.
  if (!(hi - lo > 1e-6)) {
    append(svg, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#fcfcfc\" stroke=\"#333\"/>\n",
           f.left, f.top, f.width, f.height);
    append(svg, "<rect x=\"%.1f\" y=\"%.1f\" width=\"8\" height=\"%.1f\" fill=\"%s\"/>\n", f.left + f.width / 2 - 4,
           f.top + 30, f.height - 30, kSpotColour);
    append(svg,
           "<text x=\"%.1f\" y=\"%.1f\" class=\"label\" text-anchor=\"middle\">all %zu arrive within %s ns</text>\n",
           f.left + f.width / 2, f.top + 20, tally.arrival_ns.size(), figure(hi - lo).c_str());
    return;
  }
  std::array<std::size_t, kArrivalBins> bins{};
  const double width = (hi - lo) / kArrivalBins;
  for (const double t : tally.arrival_ns) {
    const auto bin = static_cast<std::size_t>(std::clamp((t - arrivals.mean_ns - lo) / width, 0.0, kArrivalBins - 1.0));
    ++bins[bin];
  }
  const double tallest = static_cast<double>(*std::max_element(bins.begin(), bins.end()));
  const Axis x{lo - width, hi + width};
  const Axis y{0.0, tallest * 1.1};
  draw_frame_and_ticks(svg, f, x, y, "arrival time − mean (ns)", "photons");
  // The window first, so the bars stand in front of it.
  const double w0 = x.to_screen(arrivals.window_start_ns - arrivals.mean_ns, f.left, f.width);
  const double w1 =
      x.to_screen(arrivals.window_start_ns + arrivals.window_ns - arrivals.mean_ns, f.left, f.width);
  append(svg, "<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\" fill=\"#E69F00\" fill-opacity=\"0.18\"/>\n",
         w0, f.top, std::max(w1 - w0, 1.0), f.height);
  for (int b = 0; b < kArrivalBins; ++b) {
    if (bins[b] == 0) continue;
    const double x0 = x.to_screen(lo + b * width, f.left, f.width);
    const double x1 = x.to_screen(lo + (b + 1) * width, f.left, f.width);
    const double h = y.to_screen(static_cast<double>(bins[b]), 0.0, f.height);
    append(svg, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>\n", x0 + 0.5,
           f.top + f.height - h, std::max(x1 - x0 - 1.0, 0.5), h, kSpotColour);
  }
  const double mx = x.to_screen(0.0, f.left, f.width);
  append(svg, "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" stroke=\"#000\" stroke-width=\"1.4\"/>\n", mx,
         f.top, mx, f.top + f.height);
  append(svg,
         "<text x=\"%.1f\" y=\"%.1f\" class=\"note\">shaded: the shortest window holding %g%% · line: the mean</text>\n",
         f.left, ly + 18, arrivals.fraction * 100);
}

// The fraction of the detected photons within each radius of the centroid,
// with the chosen fraction and its radius marked.
void draw_curve(std::string& svg, const std::vector<CurvePoint>& curve, const SpotStats& spot) {
  const Frame& f = kCurveFrame;
  draw_panel_title(svg, f, "Encircled energy");
  const double reach_mm = std::max(curve.back().radius_m * 1e3, kSmallestSpotM * 1e3);
  const Axis x{0.0, reach_mm * 1.05};
  const Axis y{0.0, 1.05};
  draw_frame_and_ticks(svg, f, x, y, "radius from the centroid (mm)", "fraction of detected photons");
  append(svg, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"2\" points=\"", kSpotColour);
  double previous_fraction = 0.0;
  for (const CurvePoint& point : curve) {
    // A step: the fraction rises at each radius.
    const double sx = x.to_screen(point.radius_m * 1e3, f.left, f.width);
    append(svg, "%.2f,%.2f %.2f,%.2f ", sx, f.top + f.height - y.to_screen(previous_fraction, 0.0, f.height), sx,
           f.top + f.height - y.to_screen(point.fraction, 0.0, f.height));
    previous_fraction = point.fraction;
  }
  svg += "\"/>\n";
  const double r_mm = spot.containment_radius_m * 1e3;
  const double mx = x.to_screen(r_mm, f.left, f.width);
  const double my = f.top + f.height - y.to_screen(spot.fraction, 0.0, f.height);
  append(svg,
         "<path d=\"M%.1f %.2fH%.2fV%.1f\" fill=\"none\" stroke=\"#D55E00\" stroke-width=\"1.5\" "
         "stroke-dasharray=\"7 4\"/><circle cx=\"%.2f\" cy=\"%.2f\" r=\"4\" fill=\"#D55E00\"/>\n",
         f.left, my, mx, f.top + f.height, mx, my);
  append(svg, "<text x=\"%.1f\" y=\"%.1f\" class=\"legend\">%g%% of the photons within %s mm of the centroid</text>\n",
         f.left, f.top + f.height + 60, spot.fraction * 100, figure(r_mm).c_str());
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

bool is_blocked(PathStatus status) {
  return status == PathStatus::blocked_camera || status == PathStatus::blocked_mast ||
         status == PathStatus::blocked_obscurer;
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
      // A path stopped on its way in is drawn strong as a whole: where the
      // structure casts its shadow is what the reader looks for.
      const bool stopped_coming_in = row.path.point_count == 2 && is_blocked(row.path.status);
      if (stopped_coming_in && pass == 0) continue;
      const int first = pass == 0 || stopped_coming_in ? 0 : 1;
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
  svg += "</g>\n";
  // Where a structure stopped a path: a cross at the point.
  for (const PathRow& row : tally.sample) {
    if (!is_blocked(row.path.status)) continue;
    const auto [sx, sz] = screen(last_point(row.path));
    if (std::isfinite(sx) && std::isfinite(sz)) {
      append(svg, "<path d=\"M%.2f %.2fl6 6m0 -6l-6 6\" stroke=\"%s\" stroke-width=\"1.5\"/>\n", sx - 3, sz - 3,
             colour_of(row));
    }
  }
  svg += "</g>\n";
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

std::string psf_svg(std::string_view caption, const PsfTally& tally, const PsfMeasures& measures,
                    const std::vector<CurvePoint>& curve) {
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
  append(svg, "<text x=\"24\" y=\"34\" font-size=\"19\" font-weight=\"bold\" fill=\"#111\">%s</text>\n",
         escaped(caption).c_str());
  const std::uint64_t detected = count_of(tally.counts, PathStatus::detected);
  const double percent = tally.photons > 0 ? 100.0 * static_cast<double>(detected) / tally.photons : 0.0;
  append(svg, "<text x=\"24\" y=\"56\" font-size=\"13\" fill=\"#555\">%llu photons", static_cast<unsigned long long>(tally.photons));
  if (tally.photons > 0) {
    if (tally.wavelength_min_nm == tally.wavelength_max_nm) {
      append(svg, " of %s nm", figure(tally.wavelength_min_nm).c_str());
    } else {
      append(svg, " of %s to %s nm", figure(tally.wavelength_min_nm).c_str(), figure(tally.wavelength_max_nm).c_str());
    }
  }
  append(svg, " · %llu detected (%.4g%%)", static_cast<unsigned long long>(detected), percent);
  if (const auto& spot = measures.spot) {
    append(svg, " · RMS radius %s mm · D%g %s mm", figure(spot->rms_radius_m * 1e3).c_str(), spot->fraction * 100,
           figure(2e3 * spot->containment_radius_m).c_str());
  }
  svg += "</text>\n";
  if (measures.spot) {
    draw_spot(svg, tally, *measures.spot);
    if (!curve.empty()) draw_curve(svg, curve, *measures.spot);
  } else {
    draw_no_spot(svg);
  }
  if (measures.arrivals) draw_arrivals(svg, tally, *measures.arrivals);
  draw_side_view(svg, tally);
  svg += "</svg>\n";
  return svg;
}

}  // namespace raylume
