#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "prescription/telescopes.h"
#include "trace/dish.h"
#include "trace/facet_layout.h"
#include "trace/focal_surface.h"
#include "trace/mirror.h"
#include "trace/obscuration.h"

namespace raylume {

// Every position and size of a design lies within this distance of the
// origin: a double's step there (1.1e-13 m) is a ninth of the surface
// search's tolerance, kNewtonTolerance. Farther out the search cannot
// resolve the surface, and rays would pass through mirrors.
inline constexpr double kMostReachM = 1000.0;

// Where the parallel beam starts: on raylume_vadi's disc over the primary,
// centred on the axis (part of an oblique beam then misses the primary), or
// on that disc moved across so that it fills the primary at every angle.
enum class BeamStart : std::uint8_t { axis, filled };

// A facet table as the design file names it, and the path it is read from
// (relative names are taken from the design file's folder).
struct FacetTableName {
  std::string given;
  std::string path;
};

// A primary made of facets, as the design file gives it (the surface their
// centres lie on, the rule or table that lays them out, the errors they are
// built with), and the dish they make.
struct FacetedPrimary {
  DishSurface surface;
  std::variant<FacetRule, FacetTableName> layout;
  std::optional<FacetErrors> errors;
  Dish dish;
};

// A telescope as raylume_trace traces it: read from a design file, or made
// from a built-in prescription. A plain value: it may be copied and moved.
struct Design {
  std::string name;
  double start_height_m = kBeamStartHeightM;  // the plane of the beam's start disc
  BeamStart beam = BeamStart::filled;
  // Opaque mirrors block light from behind: the secondary's back stops the
  // light on its way to the primary, and the primary, outside its hole, the
  // light the secondary sends back down. Transparent ones (raylume_vadi's)
  // let it through.
  bool opaque_mirrors = true;
  // A segmented primary keeps here its annulus, its vertex and its dish
  // surface, and its facets in `facets`.
  Mirror primary;
  std::optional<FacetedPrimary> facets;
  std::optional<Mirror> secondary;
  FocalSurface focal;
  std::vector<Obscuration> obscurations;
  // The files the design was read from besides itself (reflectivity tables),
  // which no output of a run may overwrite.
  std::vector<std::string> input_files;
};

// A built-in prescription as a design that traces to raylume_vadi's paths:
// its beam on the axis, its mirrors transparent.
Design design_of(const TelescopePrescription& prescription);

}  // namespace raylume
