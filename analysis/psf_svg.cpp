#include "analysis/psf_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/palette.h"
#include "analysis/psf_picture.h"
#include "analysis/svg.h"
#include "model/units.h"

namespace raylume {
namespace {

// Three columns; the spot diagram's right holds its angles on the sky.
constexpr Box kSpotFrame{84, 100, 400, 400};
constexpr Box kSideFrame{656, 100, 400, 400};
constexpr Box kArrivalFrame{84, 680, 400, 280};
constexpr Box kCurveFrame{656, 680, 400, 280};
constexpr Box kIncidenceFrame{1188, 680, 400, 280};
// The third column's top holds the side view's legend and the light's figures.
constexpr double kLegendLeft = 1188;
constexpr double kWidth = 1630;
constexpr double kHeight = 1080;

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

// A fraction as the percentage it names: 0.8 -> "80".
std::string percentage(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", fraction * 100);
  return text;
}

std::string percent_text(double fraction) { return percentage(fraction) + "%"; }

std::string count_text(std::uint64_t count) { return std::to_string(count); }

// A legend's sample of a line, and its words beside it.
void add_legend_entry(Svg& svg, double left, double y, const Paint& paint, std::string_view words) {
  add_line(svg, {left, y}, {left + 24, y}, paint);
  add_text(svg, {left + 30, y + 4}, words, {"legend"});
}

constexpr Paint kContainmentStroke{.fill = "none", .stroke = colour::vermilion, .stroke_width = 2.0, .dash = "7 4"};
constexpr Paint kRmsStroke{.fill = "none", .stroke = colour::note, .stroke_width = 1.2, .dash = "2 3"};
constexpr Paint kPixelStroke{.fill = "none", .stroke = colour::green, .stroke_width = 1.8, .dash = "6 3"};

void add_centroid_cross(Svg& svg, Point at) {
  const Paint ink{.stroke = colour::black, .stroke_width = 1.6};
  add_line(svg, {at.x - 8, at.y}, {at.x + 8, at.y}, ink);
  add_line(svg, {at.x, at.y - 8}, {at.x, at.y + 8}, ink);
}

std::string centroid_text(const SpotStats& spot) {
  return "+ centroid x̄ = " + figure(spot.centroid_x_m * 1e3) + " mm, ȳ = " + figure(spot.centroid_y_m * 1e3) + " mm";
}

// The pixels' shape and size, as a legend names them.
std::string pixel_text(const PixelGrid& grid) {
  return grid.shape == PixelShape::hexagon ? "hexagon " + figure(grid.size_m * 1e3) + " mm across the flats"
                                           : "square " + figure(grid.size_m * 1e3) + " mm on a side";
}

// A spot smaller than a micrometre is rounding, not optics: one mark and what
// it means, instead of a grid of noise.
void draw_point_spot(Svg& svg, const PsfTally& tally, const SpotStats& spot, const SpotFrame& frame,
                     const std::optional<PixelStats>& pixel) {
  const Box& f = kSpotFrame;
  add_frame(svg, f);
  const Point centre{f.left + f.width / 2, f.top + f.height / 2};
  add_circle(svg, centre, 5, {.fill = kSpotColour});
  add_text(svg, {centre.x, centre.y + 30}, "spot below 1 um", {"label", Anchor::middle});
  add_text(svg, {centre.x, centre.y + 48},
           "all " + count_text(tally.spot_x_m.size()) + " points lie within " + figure(frame.farthest_m) +
               " m of their centroid",
           {"note", Anchor::middle});
  add_panel_title(svg, f, "Spot diagram, detected photons");
  const double ly = f.top + f.height + 24;
  add_text(svg, {f.left, ly},
           percent_text(spot.fraction) + " radius " + figure(spot.containment_radius_m * 1e3) + " mm · RMS radius " +
               figure(spot.rms_radius_m * 1e3) + " mm",
           {"legend"});
  add_text(svg, {f.left, ly + 20}, centroid_text(spot), {"note"});
  if (pixel) {
    add_text(svg, {f.left, ly + 38},
             "the centroid's pixel, " + pixel_text(pixel->grid) + ": " + figure(100 * pixel->fraction_in_pixel) +
                 "% of the photons",
             {"legend"});
  }
}

// An arrow at the middle of each edge that points lie past, with their count
// beside it on a white ground over the points.
void draw_beyond_arrows(Svg& svg, const Box& f, const FramedSpot& framed) {
  constexpr std::array<std::array<double, 2>, 4> kOutward = {{{1, 0}, {0, -1}, {-1, 0}, {0, 1}}};
  const Point centre{f.left + f.width / 2, f.top + f.height / 2};
  for (std::size_t side = 0; side < 4; ++side) {
    if (framed.beyond[side] == 0) continue;
    const double ux = kOutward[side][0];
    const double uy = kOutward[side][1];
    const Point tip{centre.x + ux * (f.width / 2 - 4), centre.y + uy * (f.height / 2 - 4)};
    const Point base{tip.x - ux * 14, tip.y - uy * 14};
    const Point arrow[] = {tip, {base.x - uy * 7, base.y - ux * 7}, {base.x + uy * 7, base.y + ux * 7}};
    add_polygon(svg, arrow, {.fill = colour::vermilion});
    const Point label{base.x - ux * 34 + (ux == 0 ? 44 : 0), base.y - uy * 20 + (uy == 0 ? 4 : 0)};
    add_rect(svg, {label.x - 30, label.y - 11, 60, 15}, {.fill = colour::white, .fill_opacity = 0.9});
    add_text(svg, label, count_text(framed.beyond[side]) + " beyond", {"note", Anchor::middle, colour::vermilion});
  }
}

// The part of the segment from a to b inside the box [lo, hi] x [lo, hi]
// (Liang and Barsky's clipping), or nothing.
std::optional<std::array<PlanePoint, 2>> clip_segment(PlanePoint a, PlanePoint b, double lo, double hi) {
  const double dx = b.x_m - a.x_m;
  const double dy = b.y_m - a.y_m;
  double t0 = 0.0;
  double t1 = 1.0;
  // Each edge of the box: the segment's speed towards it and its room.
  const std::array<std::array<double, 2>, 4> edges = {
      {{-dx, a.x_m - lo}, {dx, hi - a.x_m}, {-dy, a.y_m - lo}, {dy, hi - a.y_m}}};
  for (const auto& [speed, room] : edges) {
    if (speed == 0.0) {
      if (room < 0.0) return std::nullopt;
      continue;
    }
    const double t = room / speed;
    if (speed < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
  }
  if (t0 > t1) return std::nullopt;
  return std::array<PlanePoint, 2>{{{a.x_m + t0 * dx, a.y_m + t0 * dy}, {a.x_m + t1 * dx, a.y_m + t1 * dy}}};
}

// The outline of the pixel that holds the centroid, as much of it as the
// frame shows: its sides clipped to the frame, so that a pixel far larger
// than the spot still draws true.
void draw_pixel(Svg& svg, const Plot& plot, const SpotStats& spot, const PixelStats& pixel) {
  const std::vector<PlanePoint> corners = pixel_corners(pixel.grid, pixel.centre);
  // In millimetres from the centroid, as the frame is.
  const auto offset = [&](const PlanePoint& p) {
    return PlanePoint{(p.x_m - spot.centroid_x_m) * 1e3, (p.y_m - spot.centroid_y_m) * 1e3};
  };
  start_group(svg, kPixelStroke);
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const auto side = clip_segment(offset(corners[k]), offset(corners[(k + 1) % corners.size()]), plot.x.lo, plot.x.hi);
    if (!side) continue;
    add_line(svg, page_point(plot, (*side)[0].x_m, (*side)[0].y_m), page_point(plot, (*side)[1].x_m, (*side)[1].y_m),
             {});
  }
  end_group(svg);
}

// Offsets from the centroid as angles on the sky, on the frame's right: the
// angle a length in the focal plane subtends at the focal length.
void add_sky_axis(Svg& svg, const Plot& plot, double focal_length_m) {
  const Box& f = plot.frame;
  const double right = f.left + f.width;
  const Ticks ticks = ticks_between(angle_on_sky_deg(plot.y.lo * 1e-3, focal_length_m),
                                    angle_on_sky_deg(plot.y.hi * 1e-3, focal_length_m));
  for (const double deg : ticks.values) {
    const double y = page_y(plot, focal_length_m * std::tan(deg * kDegreesToRadians) * 1e3);
    add_line(svg, {right, y}, {right + 5, y}, {.stroke = colour::frame});
    add_text(svg, {right + 8, y + 4}, tick_label(deg, ticks.step), {"tick"});
  }
  add_text(svg, {right + 64, f.top + f.height / 2}, "offset on the sky (deg)", {"label", Anchor::middle, {}, -90.0});
}

void draw_spot(Svg& svg, const PsfTally& tally, const PsfMeasures& measures) {
  const SpotStats& spot = *measures.spot;
  const SpotFrame& frame = *measures.frame;
  if (frame.point_like) {
    draw_point_spot(svg, tally, spot, frame, measures.pixel);
    return;
  }
  const Box& f = kSpotFrame;
  const double half_mm = frame.half_width_m * 1e3;
  const Plot plot{f, {-half_mm, half_mm}, {-half_mm, half_mm}};
  add_axes(svg, plot, "x − x̄ (mm)", "y − ȳ (mm)");
  if (measures.focal_length_m) add_sky_axis(svg, plot, *measures.focal_length_m);

  const std::size_t n = tally.spot_x_m.size();
  const FramedSpot framed = framed_spot(tally, spot, frame.half_width_m, kMostDrawnSpotPoints);
  const bool crowded = n > 1000;
  start_group(svg, {.fill = kSpotColour, .fill_opacity = crowded ? 0.5 : 0.8});
  for (std::size_t i = 0; i < framed.dx_m.size(); ++i) {
    add_circle(svg, page_point(plot, framed.dx_m[i] * 1e3, framed.dy_m[i] * 1e3), crowded ? 1.4 : 2.2, {});
  }
  end_group(svg);
  const Point centre = page_point(plot, 0, 0);
  const double scale = f.width / (2 * half_mm);
  const double r_mm = spot.containment_radius_m * 1e3;
  const double rms_mm = spot.rms_radius_m * 1e3;
  add_circle(svg, centre, rms_mm * scale, kRmsStroke);
  add_circle(svg, centre, r_mm * scale, kContainmentStroke);
  if (measures.pixel) draw_pixel(svg, plot, spot, *measures.pixel);
  // The counts beyond the edges over every line, to stay readable.
  draw_beyond_arrows(svg, f, framed);
  add_centroid_cross(svg, centre);

  // Scale bar of one tick step, bottom right inside the frame.
  const double step = ticks_between(-half_mm, half_mm).step;
  const double bar = step * scale;
  const Point bar_at{f.left + f.width - 16 - bar, f.top + f.height - 18};
  add_rect(svg, {bar_at.x - 8, bar_at.y - 18, bar + 16, 26}, {.fill = colour::white, .fill_opacity = 0.85});
  add_rect(svg, {bar_at.x, bar_at.y, bar, 5}, {.fill = colour::ink});
  add_text(svg, {bar_at.x + bar / 2, bar_at.y - 5}, tick_label(step, step) + " mm", {"tick", Anchor::middle});

  add_panel_title(svg, f, "Spot diagram, detected photons");
  const double ly = f.top + f.height + 60;
  std::string diameter = "D = " + figure(2 * r_mm) + " mm";
  if (measures.pixel) diameter += " = " + figure(measures.pixel->containment_diameter_pixels) + " pixels";
  add_legend_entry(svg, f.left, ly, kContainmentStroke,
                   percent_text(spot.fraction) + " radius " + figure(r_mm) + " mm (" + diameter + ")");
  add_legend_entry(svg, f.left, ly + 18, kRmsStroke, "RMS radius " + figure(rms_mm) + " mm");
  double note_y = ly + 40;
  if (const auto& pixel = measures.pixel) {
    add_legend_entry(svg, f.left, ly + 36, kPixelStroke,
                     "the centroid's pixel, " + pixel_text(pixel->grid) + ": " +
                         figure(100 * pixel->fraction_in_pixel) + "% of the photons");
    note_y += 18;
  }
  std::string drawn = centroid_text(spot) + " · " + count_text(framed.dx_m.size()) + " of " + count_text(n) +
                      " points drawn";
  if (framed.stride > 1) drawn += ", one in " + count_text(framed.stride);
  if (const std::uint64_t outside = count_beyond(framed); outside > 0) {
    drawn += "; " + count_text(outside) + " beyond the frame, at the arrows";
  }
  add_text(svg, {f.left, note_y}, drawn, {"note"});
}

// The arrival times of the detected photons about their mean, with the mean
// and the shortest window that holds the fraction.
void draw_arrivals(Svg& svg, const PsfTally& tally, const ArrivalStats& arrivals) {
  const Box& f = kArrivalFrame;
  add_panel_title(svg, f, "Arrival times, detected photons");
  const ArrivalHistogram histogram = arrival_histogram(tally, arrivals);
  const double ly = f.top + f.height + 60;
  add_text(svg, {f.left, ly},
           "mean " + figure(arrivals.mean_ns) + " ns · RMS spread " + figure(arrivals.rms_ns) + " ns · " +
               percent_text(arrivals.fraction) + " within " + figure(arrivals.window_ns) + " ns",
           {"legend"});
  if (histogram.one_bar) {
    add_frame(svg, f);
    add_rect(svg, {f.left + f.width / 2 - 4, f.top + 30, 8, f.height - 30}, {.fill = kSpotColour});
    add_text(svg, {f.left + f.width / 2, f.top + 20},
             "all " + count_text(tally.arrival_ns.size()) + " arrive within " +
                 figure(histogram.last_ns - histogram.first_ns) + " ns",
             {"label", Anchor::middle});
    return;
  }
  const double width = histogram.bin_width_ns;
  const double tallest = static_cast<double>(*std::max_element(histogram.counts.begin(), histogram.counts.end()));
  const Plot plot{f, {histogram.first_ns - width, histogram.last_ns + width}, {0.0, tallest * 1.1}};
  add_axes(svg, plot, "arrival time − mean (ns)", "photons");
  // The window first, so the bars stand in front of it.
  const double w0 = page_x(plot, arrivals.window_start_ns - arrivals.mean_ns);
  const double w1 = page_x(plot, arrivals.window_start_ns + arrivals.window_ns - arrivals.mean_ns);
  add_rect(svg, {w0, f.top, std::max(w1 - w0, 1.0), f.height}, {.fill = colour::orange, .fill_opacity = 0.18});
  for (std::size_t b = 0; b < kArrivalBins; ++b) {
    if (histogram.counts[b] == 0) continue;
    const double x0 = page_x(plot, histogram.first_ns + static_cast<double>(b) * width);
    const double x1 = page_x(plot, histogram.first_ns + static_cast<double>(b + 1) * width);
    const double top = page_y(plot, static_cast<double>(histogram.counts[b]));
    add_rect(svg, {x0 + 0.5, top, std::max(x1 - x0 - 1.0, 0.5), f.top + f.height - top}, {.fill = kSpotColour});
  }
  const double mean_x = page_x(plot, 0.0);
  add_line(svg, {mean_x, f.top}, {mean_x, f.top + f.height}, {.stroke = colour::black, .stroke_width = 1.4});
  add_text(svg, {f.left, ly + 18},
           "shaded: the shortest window holding " + percent_text(arrivals.fraction) + " · line: the mean", {"note"});
}

// The fraction of the detected photons within each radius of the centroid,
// with the chosen fraction and its radius marked.
void draw_curve(Svg& svg, const std::vector<CurvePoint>& curve, const SpotStats& spot) {
  const Box& f = kCurveFrame;
  add_panel_title(svg, f, "Encircled energy");
  const double reach_mm = std::max(curve.back().radius_m * 1e3, kSmallestSpotM * 1e3);
  const Plot plot{f, {0.0, reach_mm * 1.05}, {0.0, 1.05}};
  add_axes(svg, plot, "radius from the centroid (mm)", "fraction of detected photons");
  // A step: the fraction rises at each radius.
  std::vector<Point> steps;
  double previous_fraction = 0.0;
  for (const CurvePoint& point : curve) {
    const double x = page_x(plot, point.radius_m * 1e3);
    steps.push_back({x, page_y(plot, previous_fraction)});
    steps.push_back({x, page_y(plot, point.fraction)});
    previous_fraction = point.fraction;
  }
  add_polyline(svg, steps, {.fill = "none", .stroke = kSpotColour, .stroke_width = 2});
  const double r_mm = spot.containment_radius_m * 1e3;
  const Point mark = page_point(plot, r_mm, spot.fraction);
  const Point guide[] = {{f.left, mark.y}, mark, {mark.x, f.top + f.height}};
  add_polyline(svg, guide, {.fill = "none", .stroke = colour::vermilion, .stroke_width = 1.5, .dash = "7 4"});
  add_circle(svg, mark, 4, {.fill = colour::vermilion});
  add_text(svg, {f.left, f.top + f.height + 60},
           percent_text(spot.fraction) + " of the photons within " + figure(r_mm) + " mm of the centroid", {"legend"});
}

void draw_no_spot(Svg& svg) {
  const Box& f = kSpotFrame;
  add_frame(svg, f);
  add_panel_title(svg, f, "Spot diagram");
  add_text(svg, {f.left + f.width / 2, f.top + f.height / 2}, "No detected photons: no spot can be measured",
           {"label", Anchor::middle});
}

// Draws the side view and its legend; returns the page y below the legend.
double draw_side_view(Svg& svg, const PsfTally& tally) {
  const Box& f = kSideFrame;
  const SideViewSpans spans = side_view_spans(tally.sample);
  const Plot plot{f, spans.x_m, spans.z_m};
  add_axes(svg, plot, "x (m)", "z (m)");
  add_clip_path(svg, "side-clip", f);
  // Far points are pulled in to just beyond the frame, which the clip hides.
  const auto page = [&](const Vec3& p) {
    return Point{std::clamp(page_x(plot, p.x), f.left - 1e4, f.left + f.width + 1e4),
                 std::clamp(page_y(plot, p.z), f.top - 1e4, f.top + f.height + 1e4)};
  };
  const auto is_finite = [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); };
  // Incoming legs faint, the legs after the first interaction strong: the
  // light's fate is what the eye should follow.
  start_group(svg, {.fill = "none"}, "side-clip");
  for (const bool incoming : {true, false}) {
    start_group(svg, {.stroke_width = incoming ? 0.7 : 0.9, .stroke_opacity = incoming ? 0.22 : 0.75});
    for (const PathRow& row : tally.sample) {
      // A path stopped on its way in is drawn strong as a whole: where the
      // structure casts its shadow is what the reader looks for.
      const bool stopped_coming_in = row.path.point_count == 2 && is_blocked(row.path.status);
      if (stopped_coming_in && incoming) continue;
      const int first = incoming || stopped_coming_in ? 0 : 1;
      const int last = incoming ? std::min(1, row.path.point_count - 1) : row.path.point_count - 1;
      if (last - first < 1) continue;
      std::vector<Point> points;
      for (int k = first; k <= last; ++k) {
        if (const Point p = page(row.path.points[k]); is_finite(p)) points.push_back(p);
      }
      add_polyline(svg, points, {.stroke = status_colour(row.path.status)});
    }
    end_group(svg);
  }
  // Where a structure stopped a path: a cross at the point.
  for (const PathRow& row : tally.sample) {
    if (!is_blocked(row.path.status)) continue;
    const Point p = page(last_point(row.path));
    if (!is_finite(p)) continue;
    const Paint cross{.stroke = status_colour(row.path.status), .stroke_width = 1.5};
    add_line(svg, {p.x - 3, p.y - 3}, {p.x + 3, p.y + 3}, cross);
    add_line(svg, {p.x + 3, p.y - 3}, {p.x - 3, p.y + 3}, cross);
  }
  end_group(svg);
  add_panel_title(svg, f,
                  "Side view: " + count_text(tally.sample.size()) + " paths, one in " + count_text(tally.sample_stride));

  // Legend: the statuses that occur, with their counts.
  double ly = f.top + 10;
  add_text(svg, {kLegendLeft, ly}, "status (photons)", {"label"});
  ly += 20;
  const auto entry = [&](std::string_view colour, std::string_view word, std::uint64_t count) {
    add_line(svg, {kLegendLeft, ly}, {kLegendLeft + 22, ly}, {.stroke = colour, .stroke_width = 3});
    add_text(svg, {kLegendLeft + 28, ly + 4}, std::string(word) + " (" + count_text(count) + ")", {"legend"});
    ly += 18;
  };
  for (std::size_t code = 0; code < kStatusCount; ++code) {
    const auto status = static_cast<PathStatus>(code);
    if (tally.counts.by_status[code] > 0) entry(status_colour(status), status_word(status), tally.counts.by_status[code]);
  }
  if (tally.counts.unknown > 0) entry(kUnknownStatusColour, "unknown", tally.counts.unknown);
  return ly;
}

// What reaches the camera, under the legend: the collected fraction and,
// with the beam's area, the effective area.
void draw_light(Svg& svg, const PsfMeasures& measures, double top) {
  if (!measures.collected_fraction) return;
  double ly = top + 24;
  add_text(svg, {kLegendLeft, ly}, "light at the camera", {"label"});
  ly += 20;
  const std::string collected = figure(100 * *measures.collected_fraction);
  add_text(svg, {kLegendLeft, ly}, "collected: " + collected + "% of the source weight", {"legend"});
  ly += 16;
  add_text(svg, {kLegendLeft, ly}, "(weight × throughput of the detected photons)", {"note"});
  if (measures.effective_area_m2) {
    ly += 20;
    add_text(svg, {kLegendLeft, ly},
             "effective area: " + figure(*measures.effective_area_m2) + " m² of a " + figure(*measures.beam_area_m2) +
                 " m² beam",
             {"legend"});
  }
}

// The angles at which the detected photons meet the focal plane, to its
// normal, with the mean marked.
void draw_incidence(Svg& svg, const IncidenceStats& incidence) {
  const Box& f = kIncidenceFrame;
  add_panel_title(svg, f, "Incidence on the focal plane, detected photons");
  const double width = bin_width_deg(incidence);
  const auto bins = static_cast<double>(incidence.per_bin.size());
  const double tallest = static_cast<double>(*std::max_element(incidence.per_bin.begin(), incidence.per_bin.end()));
  const Plot plot{f, {0.0, std::max(bins, 4.0) * width * 1.04}, {0.0, tallest * 1.1}};
  add_axes(svg, plot, "angle to the z axis (deg)", "photons");
  for (std::size_t b = 0; b < incidence.per_bin.size(); ++b) {
    if (incidence.per_bin[b] == 0) continue;
    const double x0 = page_x(plot, static_cast<double>(b) * width);
    const double x1 = page_x(plot, static_cast<double>(b + 1) * width);
    const double top = page_y(plot, static_cast<double>(incidence.per_bin[b]));
    add_rect(svg, {x0 + 0.5, top, std::max(x1 - x0 - 1.0, 0.5), f.top + f.height - top}, {.fill = kSpotColour});
  }
  const double mean_x = page_x(plot, incidence.mean_deg);
  add_line(svg, {mean_x, f.top}, {mean_x, f.top + f.height}, {.stroke = colour::black, .stroke_width = 1.4});
  const double ly = f.top + f.height + 60;
  char bin[32];
  std::snprintf(bin, sizeof bin, "%g", width);
  add_text(svg, {f.left, ly},
           "mean " + figure(incidence.mean_deg) + "° · largest " + figure(incidence.max_deg) + "° · bins of " + bin +
               "°",
           {"legend"});
  add_text(svg, {f.left, ly + 18}, "line: the mean · angles to the focal plane's normal, the z axis", {"note"});
  add_text(svg, {f.left, ly + 32}, "(a curved focal surface's own normal is not in the path file)", {"note"});
}

std::string subtitle(const PsfTally& tally, const PsfMeasures& measures) {
  const std::uint64_t detected = count_of(tally.counts, PathStatus::detected);
  std::string text = count_text(tally.photons) + " photons";
  if (tally.photons > 0) {
    text += tally.wavelength_min_nm == tally.wavelength_max_nm
                ? " of " + figure(tally.wavelength_min_nm) + " nm"
                : " of " + figure(tally.wavelength_min_nm) + " to " + figure(tally.wavelength_max_nm) + " nm";
  }
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.4g%%",
                tally.photons > 0 ? 100.0 * static_cast<double>(detected) / static_cast<double>(tally.photons) : 0.0);
  text += " · " + count_text(detected) + " detected (" + percent + ")";
  if (const auto& spot = measures.spot) {
    text += " · RMS radius " + figure(spot->rms_radius_m * 1e3) + " mm · D" + percentage(spot->fraction) + " " +
            figure(2e3 * spot->containment_radius_m) + " mm";
  }
  return text;
}

}  // namespace

std::string psf_svg(std::string_view caption, const PsfTally& tally, const PsfMeasures& measures) {
  Svg svg = start_svg(kWidth, kHeight);
  add_text(svg, {24, 34}, caption, {"title"});
  add_text(svg, {24, 56}, subtitle(tally, measures), {"subtitle"});
  if (measures.spot) {
    draw_spot(svg, tally, measures);
    if (!measures.curve.empty()) draw_curve(svg, measures.curve, *measures.spot);
  } else {
    draw_no_spot(svg);
  }
  if (measures.arrivals) draw_arrivals(svg, tally, *measures.arrivals);
  if (measures.incidence) draw_incidence(svg, *measures.incidence);
  draw_light(svg, measures, draw_side_view(svg, tally));
  return finish_svg(std::move(svg));
}

}  // namespace raylume
