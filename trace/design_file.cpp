/*
 * Reads a telescope design from TOML text into a Design, and writes a Design back out as TOML
 * text. read_design_file loads at most kMostDesignBytes, and read_design_text refuses deep nesting
 * before parsing. read_design then walks the root table through the mirror, facet, focal-plane,
 * obscuration and start-height readers. All readers share one Checker, which keeps only the first
 * fault. Many readers stop early once check.failed() is true, because their range checks need
 * earlier values read without fault. design_file_text writes each number as the shortest text that
 * reads back as the same double, and writes every section the design holds.
 */
#include "trace/design_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>

#include "model/path_file.h"
#include "model/printable_text.h"
#include "model/read_text.h"
#include "model/real_format.h"
#include "model/stop_signals.h"
#include "prescription/surface.h"
#include "trace/csv_table.h"
#include "trace/toml_nesting.h"

namespace raylume {
namespace {

// A design file is a page of text; anything larger is no design file.
constexpr std::size_t kMostDesignBytes = std::size_t{1} << 20;
// The sag coefficients c0 to c12: read_sag and append_sag both index the coefficient array from 0
// to kSagTerms - 1.
constexpr int kSagTerms = 13;
// A design nests three levels deep; a text nested far deeper is no design,
// and refused before the parser, which recurses once a level, meets it.
constexpr int kMostNesting = 16;
// Steps of the grid over a mirror's annulus used by the shape check and highest_point: 4096 steps
// give 4097 radii, both edges included.
constexpr int kSurfaceSteps = 4096;

// "c0" to "c12". (Built up in steps: GCC 12 warns falsely on "c" + text.)
std::string coefficient_key(int i) {
  std::string key(1, 'c');
  key += std::to_string(i);
  return key;
}

// Reads one design file, keeping the first fault it finds and where.
class Checker {
 public:
  // path_ is the design file's name as given. It is used in every message and to place the files
  // the design names beside it.
  explicit Checker(std::string path) : path_(std::move(path)) {}

  bool failed() const { return error_.has_value(); }
  const std::string& error() const { return *error_; }
  const std::string& path() const { return path_; }

  // A fault found in a file the design names, with that file's own place;
  // `unreadable` when the file could not be read at all.
  void fail_elsewhere(const std::string& message, bool unreadable) {
    // Only the first fault is kept and later calls return at once, so the reported message is
    // always the earliest found. unreadable_ is set only here.
    if (error_) return;
    error_ = message;
    unreadable_ = unreadable;
  }
  bool unreadable() const { return unreadable_; }

  void fail(const toml::source_region& where, const std::string& message) {
    if (error_) return;
    // Messages take the form "PATH:LINE:COLUMN: text", both parts passed through printable.
    // unreadable_ stays false for a fault in the design text itself.
    error_ = printable(path_) + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column) +
             ": " + printable(message);
  }

  // Refuses every key the table may not hold: a typo must not be ignored.
  void known_keys(const toml::table& table, const std::string& where, std::initializer_list<std::string_view> keys) {
    // Each unknown key is reported, though only the first survives. At the root where is empty and
    // the " in [...]" part is left out.
    for (const auto& [key, node] : table) {
      if (std::find(keys.begin(), keys.end(), key.str()) == keys.end()) {
        fail(key.source(), "unknown key '" + std::string(key.str()) + "'" + (where.empty() ? "" : " in [" + where + "]"));
      }
    }
  }

  // Returns the sub-table or null. A missing optional table gives null and no fault; a missing
  // required one, or a value that is not a table, gives null with the fault kept. Callers
  // therefore check check.failed() as well as the pointer.
  const toml::table* table(const toml::table& parent, std::string_view key, const std::string& name, bool required) {
    const toml::node* node = parent.get(key);
    if (node == nullptr) {
      if (required) fail(parent.source(), "missing table [" + name + "]");
      return nullptr;
    }
    if (!node->is_table()) {
      fail(node->source(), "'" + name + "' must be a table");
      return nullptr;
    }
    return node->as_table();
  }

  // A finite number (an integer counts); nothing, with the fault kept, when
  // it is missing (and required), of another type or not finite.
  std::optional<double> real(const toml::table& table, std::string_view key, const std::string& name,
                             bool required = true) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
      if (required) fail(table.source(), "missing key '" + name + "'");
      return std::nullopt;
    }
    std::optional<double> value;
    // An integer is converted, so outer_radius_m = 12 reads as 12.0; a string or boolean leaves
    // value empty and is refused below.
    if (node->is_floating_point()) value = node->as_floating_point()->get();
    if (node->is_integer()) value = static_cast<double>(node->as_integer()->get());
    if (!value) {
      fail(node->source(), "'" + name + "' must be a number");
      return std::nullopt;
    }
    // TOML floats may be inf or nan; those are refused here, so every value this returns is
    // finite.
    if (!std::isfinite(*value)) {
      fail(node->source(), "'" + name + "' must be finite");
      return std::nullopt;
    }
    return value;
  }

  // A rule the value must keep, said where the value stands.
  void require(bool holds, const toml::table& table, std::string_view key, const std::string& message) {
    if (holds) return;
    // The fault points at the key when it is present, else at its table, so a rule about an absent
    // optional key is reported at the table.
    const toml::node* node = table.get(key);
    fail(node != nullptr ? node->source() : table.source(), message);
  }

 private:
  std::string path_;
  std::optional<std::string> error_;
  bool unreadable_ = false;
};

std::optional<SagPolynomial> read_sag(Checker& check, const toml::table& sag, const std::string& name) {
  check.known_keys(sag, name, {"norm_radius_m", "c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10",
                               "c11", "c12"});
  SagPolynomial polynomial;
  // norm_radius_m is required and must pass is_valid_length; each coefficient is optional, and an
  // absent one leaves the polynomial's value untouched.
  const auto a = check.real(sag, "norm_radius_m", name + ".norm_radius_m");
  if (a) polynomial.norm_radius_m = *a;
  check.require(!a || is_valid_length(*a), sag, "norm_radius_m", name + ".norm_radius_m must exceed " + std::string(kToleranceText));
  for (int i = 0; i < kSagTerms; ++i) {
    const std::string key = coefficient_key(i);
    if (const auto c = check.real(sag, key, name + "." + key, false)) polynomial.coefficients[static_cast<std::size_t>(i)] = *c;
  }
  // check.failed() is not local to this table: a fault kept earlier by another reader also makes
  // this return nothing.
  if (check.failed()) return std::nullopt;
  return polynomial;
}

// A word of a closed list, or the default when the key is absent.
template <class Value, std::size_t N>
Value read_word(Checker& check, const toml::table& table, std::string_view key,
                const std::array<std::pair<std::string_view, Value>, N>& words, Value otherwise) {
  // An absent key gives the default with no fault. A value that is not a string, or a string not
  // in the list, is a fault and also gives the default.
  const toml::node* node = table.get(key);
  if (node == nullptr) return otherwise;
  const std::optional<std::string> word = node->value<std::string>();
  for (const auto& [text, value] : words) {
    if (word && *word == text) return value;
  }
  std::string message(1, '\'');
  message.append(key).append("' must be ");
  // Builds the allowed words into a sentence. With two words it reads 'beam' must be "filled" or
  // "axis"; with three, "disc", "cylinder" or "rod".
  for (std::size_t i = 0; i < N; ++i) {
    message.append(i == 0 ? "\"" : (i + 1 == N ? " or \"" : ", \"")).append(words[i].first).append("\"");
  }
  check.fail(node->source(), message);
  return otherwise;
}

constexpr std::array<std::pair<std::string_view, BeamStart>, 2> kBeamWords = {{
    {"filled", BeamStart::filled},
    {"axis", BeamStart::axis},
}};

std::optional<bool> read_flag(Checker& check, const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  // Nothing when the key is absent, and also when it is not a boolean (with the fault kept); the
  // caller's value_or supplies the default.
  if (node == nullptr) return std::nullopt;
  if (!node->is_boolean()) {
    check.fail(node->source(), "'" + std::string(key) + "' must be true or false");
    return std::nullopt;
  }
  return node->as_boolean()->get();
}

// The annulus of a mirror: inner radius not negative, outer above it.
void check_annulus(Checker& check, const toml::table& table, const std::string& name, double inner, double outer) {
  // An inner radius of 0 is allowed, a full disc. The outer radius must both exceed the inner one
  // and pass is_valid_length.
  check.require(inner >= 0.0, table, "inner_radius_m", name + ".inner_radius_m must not be negative");
  check.require(outer > inner && is_valid_length(outer), table, "outer_radius_m",
                name + ".outer_radius_m must exceed inner_radius_m and " + std::string(kToleranceText));
}

// A position or size within kMostReachM of the origin.
void check_reach(Checker& check, const toml::table& table, std::string_view key, const std::string& name,
                 double value) {
  // The limits are printed with %g, so kMostReachM appears as 1000 in the message.
  char text[160];
  std::snprintf(text, sizeof text,
                " must lie within %g m of the vertex: farther out a double cannot resolve the %g m the surface "
                "search works to",
                kMostReachM, kNewtonTolerance);
  check.require(std::fabs(value) <= kMostReachM, table, key, name + text);
}

// r on a fine grid over the annulus, both edges included.
double grid_radius(double inner, double outer, int i) { return inner + (outer - inner) * i / kSurfaceSteps; }

// A mirror's surface must exist over its annulus (a conic's may end first),
// and rise (or fall) steadily from its inner edge to its outer one: a
// surface that turns back is met twice by some rays, and the search, which
// finds one crossing, could let them pass through the mirror.
void check_mirror_shape(Checker& check, const toml::table& table, const std::string& name, const Mirror& mirror) {
  int direction = 0;  // +1 rising, -1 falling, 0 not known yet
  // previous starts at the inner edge's height, so step i = 0 compares that edge with itself and
  // gives step 0.
  double previous = mirror_sag(mirror, mirror.inner_radius_m).height;
  for (int i = 0; i <= kSurfaceSteps; ++i) {
    const double r = grid_radius(mirror.inner_radius_m, mirror.outer_radius_m, i);
    const double height = mirror_sag(mirror, r).height;
    char where[64];
    std::snprintf(where, sizeof where, "%g m", r);
    // A NaN or infinite height, or one that pushes the vertex sum out of range, ends the check at
    // the first such radius, printed in metres with %g.
    if (!std::isfinite(mirror.vertex_z_m + height)) {
      check.fail(table.source(), name + " has no finite surface at r = " + where);
      return;
    }
    // Flat steps neither set nor break the direction, so a surface flat near the inner edge that
    // then rises passes. Only a change from rising to falling, or back, fails.
    const int step = height > previous ? 1 : (height < previous ? -1 : 0);
    if (step != 0 && direction != 0 && step != direction) {
      check.fail(table.source(), name + " turns back at r = " + where +
                                     ": a mirror must rise or fall steadily from its inner to its outer radius, or "
                                     "rays could pass through it");
      return;
    }
    if (step != 0) direction = step;
    previous = height;
  }
}

// A conic part: its radius of curvature (not 0: a flat mirror has no vertex
// radius) and its conic constant (0, a sphere, when not given).
std::optional<ConicSag> read_conic(Checker& check, const toml::table& table, const std::string& name) {
  // Both keys are optional. With neither there is no conic part and no fault; conic_constant alone
  // is a fault; curvature_radius_m alone gives a sphere, conic constant 0.
  const auto radius = check.real(table, "curvature_radius_m", name + ".curvature_radius_m", false);
  const auto conic = check.real(table, "conic_constant", name + ".conic_constant", false);
  if (check.failed()) return std::nullopt;
  if (!radius) {
    check.require(!conic, table, "conic_constant", name + ".conic_constant needs curvature_radius_m");
    return std::nullopt;
  }
  // A negative radius is allowed: only its size is bounded below by kTolerance.
  check.require(std::fabs(*radius) > kTolerance, table, "curvature_radius_m",
                name + ".curvature_radius_m must not be 0 (within " + std::string(kToleranceText) + ")");
  return ConicSag{*radius, conic.value_or(0.0)};
}

// Rows of wavelength and fraction, checked: wavelengths above 0 and
// increasing, fractions in [0, 1], two rows or more. A message for the first
// fault, told where the row stands.
std::optional<std::string> reflectivity_table_fault(const std::vector<double>& wavelengths,
                                                    const std::vector<double>& fractions, std::size_t& row) {
  // row is set to the faulty row, counted from 0. For a table of fewer than two rows it is 0; the
  // callers add 1 or look up that row's file line.
  if (wavelengths.size() < 2) {
    row = 0;
    return "a reflectivity table needs two rows or more (a single number reflects the same at every wavelength)";
  }
  for (row = 0; row < wavelengths.size(); ++row) {
    // Written as a negated comparison, which also refuses NaN.
    if (!(wavelengths[row] > 0.0)) return "a wavelength must be greater than 0";
    // Each wavelength must be strictly larger than the one before: 400, 500, 500 fails at the row
    // counted from 0 as 2, reported as row 3.
    if (row > 0 && !(wavelengths[row] > wavelengths[row - 1])) return "the wavelengths must increase from row to row";
    if (!(fractions[row] >= 0.0 && fractions[row] <= 1.0)) return "a reflectivity must lie between 0 and 1";
  }
  return std::nullopt;
}

// A mirror's reflectivity: `reflectivity`, one fraction for every wavelength
// or an array of [wavelength_nm, fraction] rows, or `reflectivity_file`, a
// CSV file beside the design (the header wavelength_nm,reflectivity); and a
// `degradation` factor. Every fraction lies in [0, 1].
Reflectivity read_reflectivity(Checker& check, const toml::table& table, const std::string& name,
                               std::vector<std::string>& input_files) {
  Reflectivity reflectivity;
  // source names the reflectivity in later messages: the design key by default, or the file's
  // printable name once a file is read.
  reflectivity.source = name + ".reflectivity";
  const toml::node* inline_table = table.get("reflectivity");
  const toml::node* file = table.get("reflectivity_file");
  // degradation does not depend on the choice below and is read first, so a fault in it is the one
  // reported.
  if (const auto degradation = check.real(table, "degradation", name + ".degradation", false)) {
    check.require(*degradation >= 0.0 && *degradation <= 1.0, table, "degradation",
                  name + ".degradation must lie between 0 and 1");
    reflectivity.degradation = *degradation;
  }
  // Giving both keys is a fault; the returned value then keeps its defaults.
  if (inline_table != nullptr && file != nullptr) {
    check.fail(file->source(), "[" + name + "] takes reflectivity or reflectivity_file, not both");
    return reflectivity;
  }
  // A single number is one fraction for every wavelength. If real() refuses it, value_or(1.0)
  // keeps the range test below from adding a second message.
  if (inline_table != nullptr && (inline_table->is_number())) {
    const double fraction = check.real(table, "reflectivity", name + ".reflectivity").value_or(1.0);
    check.require(fraction >= 0.0 && fraction <= 1.0, table, "reflectivity",
                  name + ".reflectivity must lie between 0 and 1");
    reflectivity.fraction = {fraction};
  } else if (inline_table != nullptr) {
    // A non-array value makes as_array null, and any row that is not two finite numbers sets rows
    // to null. Both are reported as one fault for the whole key. An empty array passes here and
    // then fails the two-row rule.
    const toml::array* rows = inline_table->as_array();
    // fraction is cleared so that it ends with exactly one entry per wavelength.
    reflectivity.fraction.clear();
    for (std::size_t i = 0; rows != nullptr && i < rows->size(); ++i) {
      const toml::array* row = (*rows)[i].as_array();
      const auto w = row != nullptr && row->size() == 2 ? (*row)[0].value<double>() : std::nullopt;
      const auto f = row != nullptr && row->size() == 2 ? (*row)[1].value<double>() : std::nullopt;
      if (!w || !f || !std::isfinite(*w) || !std::isfinite(*f)) {
        rows = nullptr;
        break;
      }
      reflectivity.wavelength_nm.push_back(*w);
      reflectivity.fraction.push_back(*f);
    }
    if (rows == nullptr) {
      check.fail(inline_table->source(), "'" + name + ".reflectivity' must be a number or an array of "
                                         "[wavelength_nm, fraction] rows of finite numbers");
      return reflectivity;
    }
    std::size_t row = 0;
    if (const auto fault = reflectivity_table_fault(reflectivity.wavelength_nm, reflectivity.fraction, row)) {
      // Rows are numbered from 1 in this message, so the third row of the array is "row 3".
      check.fail(inline_table->source(), name + ".reflectivity, row " + std::to_string(row + 1) + ": " + *fault);
    }
  } else if (file != nullptr) {
    const auto named = file->value<std::string>();
    // A non-string or empty name is refused before any path is formed from it.
    if (!named || named->empty()) {
      check.fail(file->source(), "'" + name + ".reflectivity_file' must be the name of a file");
      return reflectivity;
    }
    const std::string shown = printable(*named);
    reflectivity.source = shown;
    // The path is added to input_files before the read, so it is recorded even when reading fails.
    const std::string path = path_beside(check.path(), *named);
    input_files.push_back(path);
    auto read = read_csv_table(path, shown, {"wavelength_nm", "reflectivity"});
    // The table reader's message already carries the file's own place, so it goes through
    // fail_elsewhere unchanged, keeping the unreadable flag.
    if (const auto* error = std::get_if<CsvError>(&read)) {
      check.fail_elsewhere(error->message, error->unreadable);
      return reflectivity;
    }
    const CsvTable& rows = std::get<CsvTable>(read);
    reflectivity.fraction.clear();
    for (const auto& row : rows.rows) {
      reflectivity.wavelength_nm.push_back(row[0]);
      reflectivity.fraction.push_back(row[1]);
    }
    std::size_t row = 0;
    if (const auto fault = reflectivity_table_fault(reflectivity.wavelength_nm, reflectivity.fraction, row)) {
      const std::uint64_t line = rows.lines.empty() ? 1 : rows.lines[std::min(row, rows.lines.size() - 1)];
      check.fail_elsewhere(shown + ":" + std::to_string(line) + ": " + *fault, false);
    }
  }
  return reflectivity;
}

// The keys every mirror has: its annulus and vertex, and its surface: a
// conic, a polynomial sag (a [NAME.sag] table), or both added; the primary
// may instead be the exact sphere cap of sphere_radius_m, or facets (a
// [primary.facets] table, read on its own by read_facets).
void read_mirror(Checker& check, const toml::table& table, const std::string& name, Mirror& mirror, bool primary,
                 std::vector<std::string>& input_files) {
  // Only the primary may be a sphere cap or carry facets and facet errors; giving those keys to
  // the secondary is an unknown-key fault.
  const std::initializer_list<std::string_view> primary_keys = {
      "outer_radius_m", "inner_radius_m",    "vertex_z_m",  "sphere_radius_m", "curvature_radius_m",
      "conic_constant", "sag",               "reflectivity", "reflectivity_file", "degradation",
      "facets",         "facet_errors"};
  const std::initializer_list<std::string_view> secondary_keys = {
      "outer_radius_m", "inner_radius_m",    "vertex_z_m", "curvature_radius_m", "conic_constant", "sag",
      "reflectivity",   "reflectivity_file", "degradation"};
  check.known_keys(table, name, primary ? primary_keys : secondary_keys);
  // A missing required key reads as 0 with the fault kept. The range checks below run only when
  // nothing has failed, so they never test that 0.
  mirror.outer_radius_m = check.real(table, "outer_radius_m", name + ".outer_radius_m").value_or(0.0);
  mirror.inner_radius_m = check.real(table, "inner_radius_m", name + ".inner_radius_m").value_or(0.0);
  mirror.vertex_z_m = check.real(table, "vertex_z_m", name + ".vertex_z_m").value_or(0.0);
  if (primary) mirror.sphere_radius_m = check.real(table, "sphere_radius_m", name + ".sphere_radius_m", false);
  // read_conic and read_reflectivity run even after an earlier fault; their own faults are then
  // dropped by the Checker.
  mirror.conic = read_conic(check, table, name);
  mirror.reflectivity = read_reflectivity(check, table, name, input_files);
  // The sag table is only located here; its keys are read further down, once it is known to be the
  // chosen surface.
  const toml::table* sag = check.table(table, "sag", name + ".sag", false);
  if (check.failed()) return;
  check_annulus(check, table, name, mirror.inner_radius_m, mirror.outer_radius_m);
  check_reach(check, table, "outer_radius_m", name + ".outer_radius_m", mirror.outer_radius_m);
  check_reach(check, table, "vertex_z_m", name + ".vertex_z_m", mirror.vertex_z_m);
  const bool has_surface = mirror.conic || sag != nullptr;
  const bool faceted = primary && table.get("facets") != nullptr;
  // Exactly one surface kind is allowed. sphere_radius_m together with curvature_radius_m counts 2
  // and fails, as does a mirror with none; a conic plus a sag table count once, as their sum. The
  // secondary reads only the conic-or-sag choice.
  if (int{mirror.sphere_radius_m.has_value()} + int{has_surface} + int{faceted} != 1) {
    check.fail(table.source(), primary ? "[primary] needs one surface: sphere_radius_m, or curvature_radius_m "
                                         "and/or a [primary.sag] table, or a [primary.facets] table"
                                       : "[" + name + "] needs curvature_radius_m and/or a [" + name + ".sag] table");
    return;
  }
  // A faceted primary's surface comes from [primary.facets], read afterwards by read_facets, which
  // also sets its sag and its sphere or conic.
  if (faceted) return;
  if (mirror.sphere_radius_m) {
    const double radius = *mirror.sphere_radius_m;
    check.require(is_valid_length(radius), table, "sphere_radius_m",
                  name + ".sphere_radius_m must exceed " + std::string(kToleranceText));
    check.require(radius >= mirror.outer_radius_m, table, "sphere_radius_m",
                  name + ".sphere_radius_m must be at least outer_radius_m: a smaller sphere has no cap that wide");
    check_reach(check, table, "sphere_radius_m", name + ".sphere_radius_m", radius);
    mirror.sag = SagPolynomial{{}, 1.0};  // not used by a sphere
    return;
  }
  if (sag != nullptr) {
    if (const auto polynomial = read_sag(check, *sag, name + ".sag")) mirror.sag = *polynomial;
  }
  // The shape check covers the conic and sag together. Its fault is placed at the sag table when
  // there is one, else at the mirror's table.
  if (!check.failed()) check_mirror_shape(check, sag != nullptr ? *sag : table, name, mirror);
}

void read_focal_plane(Checker& check, const toml::table& focal, Design& design) {
  check.known_keys(focal, "focal_plane", {"z_m", "radius_m", "curvature_radius_m"});
  FocalSurface& surface = design.focal;
  // z_m and radius_m are required; the curvature radius is optional, and without it no curvature
  // key is read or checked.
  surface.z_m = check.real(focal, "z_m", "focal_plane.z_m").value_or(0.0);
  surface.radius_m = check.real(focal, "radius_m", "focal_plane.radius_m").value_or(0.0);
  surface.curvature_radius_m = check.real(focal, "curvature_radius_m", "focal_plane.curvature_radius_m", false);
  if (check.failed()) return;
  check.require(surface.radius_m > 0.0, focal, "radius_m", "focal_plane.radius_m must be greater than 0");
  check_reach(check, focal, "z_m", "focal_plane.z_m", surface.z_m);
  check_reach(check, focal, "radius_m", "focal_plane.radius_m", surface.radius_m);
  // The detector must fit on the sphere, whichever way it curves: a radius of 0.5 m needs a
  // curvature radius of at least 0.5 m in size, either sign.
  if (surface.curvature_radius_m) {
    check.require(std::fabs(*surface.curvature_radius_m) >= surface.radius_m, focal, "curvature_radius_m",
                  "focal_plane.curvature_radius_m must be at least radius_m: a smaller sphere cannot hold the "
                  "detector");
    check_reach(check, focal, "curvature_radius_m", "focal_plane.curvature_radius_m", *surface.curvature_radius_m);
  }
}

// A point written as an array of three numbers, [x, y, z].
std::optional<Vec3> read_point(Checker& check, const toml::table& table, std::string_view key, const std::string& name) {
  const toml::node* node = table.get(key);
  if (node == nullptr) {
    check.fail(table.source(), "missing key '" + name + "'");
    return std::nullopt;
  }
  const toml::array* array = node->as_array();
  std::array<double, 3> xyz{};
  // The key is required, and all three elements must convert to finite doubles, so a rod needs
  // both its ends.
  bool numbers = array != nullptr && array->size() == 3;
  for (std::size_t i = 0; numbers && i < 3; ++i) {
    const auto value = (*array)[i].value<double>();
    numbers = value.has_value() && std::isfinite(*value);
    if (numbers) xyz[i] = *value;
  }
  if (!numbers) {
    check.fail(node->source(), "'" + name + "' must be a point [x, y, z] of three finite numbers");
    return std::nullopt;
  }
  // Each coordinate must lie within kMostReachM of the origin; a fault points at the whole point's
  // key.
  for (const double c : xyz) {
    check_reach(check, table, key, name, c);
  }
  return Vec3{xyz[0], xyz[1], xyz[2]};
}

constexpr std::array<std::pair<std::string_view, Obscuration::Kind>, 3> kObscurationWords = {{
    {"disc", Obscuration::Kind::disc},
    {"cylinder", Obscuration::Kind::cylinder},
    {"rod", Obscuration::Kind::rod},
}};

void read_obscurations(Checker& check, const toml::node& node, Design& design) {
  const toml::array* entries = node.as_array();
  // An empty array returns before the array-of-tables test, so no fault is raised for it.
  if (entries != nullptr && entries->empty()) return;  // no obscurations
  if (entries == nullptr || !entries->is_array_of_tables()) {
    check.fail(node.source(), "'obscuration' must be an array of tables, written [[obscuration]]");
    return;
  }
  for (const toml::node& entry : *entries) {
    // The dereference relies on is_array_of_tables having checked every entry.
    const toml::table& table = *entry.as_table();
    Obscuration o;
    // kind has no default: its absence is a fault of its own, where read_word would silently fall
    // back to disc.
    if (table.get("kind") == nullptr) {
      check.fail(table.source(), "an obscuration needs kind = \"disc\", \"cylinder\" or \"rod\"");
      return;
    }
    o.kind = read_word(check, table, "kind", kObscurationWords, Obscuration::Kind::disc);
    if (check.failed()) return;
    // Each kind has its own keys. A disc may have an inner radius, making it a ring; a cylinder
    // needs a length; a rod needs two end points and takes no center_z_m.
    if (o.kind == Obscuration::Kind::disc) {
      check.known_keys(table, "obscuration", {"kind", "center_z_m", "radius_m", "inner_radius_m"});
      o.inner_radius_m = check.real(table, "inner_radius_m", "obscuration.inner_radius_m", false).value_or(0.0);
    } else if (o.kind == Obscuration::Kind::cylinder) {
      check.known_keys(table, "obscuration", {"kind", "center_z_m", "radius_m", "length_m"});
      o.length_m = check.real(table, "length_m", "obscuration.length_m").value_or(0.0);
    } else {
      check.known_keys(table, "obscuration", {"kind", "from_m", "to_m", "radius_m"});
      o.from_m = read_point(check, table, "from_m", "obscuration.from_m").value_or(Vec3{});
      o.to_m = read_point(check, table, "to_m", "obscuration.to_m").value_or(Vec3{});
    }
    if (o.kind != Obscuration::Kind::rod) {
      o.center_z_m = check.real(table, "center_z_m", "obscuration.center_z_m").value_or(0.0);
    }
    o.radius_m = check.real(table, "radius_m", "obscuration.radius_m").value_or(0.0);
    // Reading stops at the first obscuration with a fault, so later entries are neither read nor
    // added.
    if (check.failed()) return;
    check.require(is_valid_length(o.radius_m), table, "radius_m",
                  "obscuration.radius_m must exceed " + std::string(kToleranceText));
    // A disc's inner radius must satisfy 0 <= inner < radius: radius 1 with inner 1 is refused.
    check.require(o.inner_radius_m >= 0.0 && o.inner_radius_m < o.radius_m, table, "inner_radius_m",
                  "obscuration.inner_radius_m must be at least 0 and below radius_m");
    check.require(o.kind != Obscuration::Kind::cylinder || is_valid_length(o.length_m), table, "length_m",
                  "obscuration.length_m must exceed " + std::string(kToleranceText));
    // A rod's ends must lie apart by more than the tolerance; is_valid_length is given the
    // distance between them.
    check.require(o.kind != Obscuration::Kind::rod || is_valid_length(length(o.to_m - o.from_m)), table, "to_m",
                  "a rod's from_m and to_m must lie more than " + std::string(kToleranceText) + " m apart");
    check_reach(check, table, "center_z_m", "obscuration.center_z_m", o.center_z_m);
    check_reach(check, table, "radius_m", "obscuration.radius_m", o.radius_m);
    check_reach(check, table, "length_m", "obscuration.length_m", o.length_m);
    design.obscurations.push_back(o);
  }
}

// The highest point of a mirror over its annulus, found on the grid (its
// shape has been checked: it is finite there).
double highest_point(const Mirror& mirror) {
  // Starting at -INFINITY lets the first grid radius set the top. Every one of the 4097 radii from
  // inner to outer edge is sampled.
  double top = -INFINITY;
  for (int i = 0; i <= kSurfaceSteps; ++i) {
    const double r = grid_radius(mirror.inner_radius_m, mirror.outer_radius_m, i);
    top = std::max(top, mirror.vertex_z_m + mirror_sag(mirror, r).height);
  }
  return top;
}

void check_start_height(Checker& check, const toml::table& root, const Design& design) {
  check_reach(check, root, "start_height_m", "start_height_m", design.start_height_m);
  // A faceted primary's top comes from the built dish, not from the surface read_facets gives the
  // mirror.
  const double primary_top = design.facets ? design.facets->dish.highest_z_m : highest_point(design.primary);
  double top = std::max(primary_top, focal_surface_top(design.focal));
  if (design.secondary) top = std::max(top, highest_point(*design.secondary));
  for (const Obscuration& o : design.obscurations) {
    // A rod reaches its higher end plus its radius; a disc or cylinder reaches its centre plus
    // half its length.
    top = std::max(top, o.kind == Obscuration::Kind::rod ? std::max(o.from_m.z, o.to_m.z) + o.radius_m
                                                         : o.center_z_m + o.length_m / 2.0);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%g m, and the design reaches %g m", design.start_height_m, top);
  // The start plane must be strictly above the top, so equality fails: with a design reaching 17.5
  // m, a start height of 17.5 m is refused.
  check.require(design.start_height_m > top, root, "start_height_m",
                std::string("the beam's start disc must lie above every surface: it is at ") + text);
}

// append_facets writes kDishKindWords at the enum's value, and this list maps the same words back.
// Each word's index must equal its enumerator's value, or a printed design reads back as a
// different kind. The same holds for the two lists below.
constexpr std::array<std::pair<std::string_view, DishKind>, 2> kDishWords = {{
    {kDishKindWords[0], DishKind::sphere},
    {kDishKindWords[1], DishKind::paraboloid},
}};
constexpr std::array<std::pair<std::string_view, FacetShape>, 2> kShapeWords = {{
    {kFacetShapeWords[0], FacetShape::hexagon},
    {kFacetShapeWords[1], FacetShape::round},
}};
constexpr std::array<std::pair<std::string_view, FacetFocalLength>, 2> kFacetFocalLengthChoices = {{
    {kFacetFocalLengthWords[0], FacetFocalLength::dish},
    {kFacetFocalLengthWords[1], FacetFocalLength::distance},
}};

// The keys of [primary.facets] that lay facets out by rule, not by table.
constexpr std::array<std::string_view, 4> kRuleKeys = {"shape", "size_m", "gap_m", "facet_focal_length"};

// A sigma of [primary.facet_errors]: absent, 0; else finite and not negative.
double read_sigma(Checker& check, const toml::table& table, std::string_view key) {
  // Also used for roughness_wide_fraction, whose upper bound of 1 the caller checks separately.
  const std::string name = "primary.facet_errors." + std::string(key);
  const auto value = check.real(table, key, name, false);
  check.require(!value || *value >= 0.0, table, key, name + " must not be negative");
  return value.value_or(0.0);
}

FacetErrors read_facet_errors(Checker& check, const toml::table& table) {
  check.known_keys(table, "primary.facet_errors",
                   {"seed", "tilt_sigma_deg", "focal_length_sigma_fraction", "position_sigma_m", "roughness_sigma_deg",
                    "roughness_wide_sigma_deg", "roughness_wide_fraction"});
  FacetErrors errors;
  // The seed is required and must be a non-negative TOML integer. TOML integers are signed 64-bit,
  // so the largest seed is the one the message prints.
  const toml::node* seed = table.get("seed");
  if (seed == nullptr) {
    check.fail(table.source(), "missing key 'primary.facet_errors.seed'");
  } else if (!seed->is_integer() || seed->as_integer()->get() < 0) {
    check.fail(seed->source(), "'primary.facet_errors.seed' must be a whole number from 0 to " +
                                   std::to_string(std::numeric_limits<std::int64_t>::max()));
  } else {
    errors.seed = static_cast<std::uint64_t>(seed->as_integer()->get());
  }
  errors.tilt_sigma_deg = read_sigma(check, table, "tilt_sigma_deg");
  errors.focal_length_sigma_fraction = read_sigma(check, table, "focal_length_sigma_fraction");
  errors.position_sigma_m = read_sigma(check, table, "position_sigma_m");
  errors.roughness_sigma_deg = read_sigma(check, table, "roughness_sigma_deg");
  errors.roughness_wide_sigma_deg = read_sigma(check, table, "roughness_wide_sigma_deg");
  errors.roughness_wide_fraction = read_sigma(check, table, "roughness_wide_fraction");
  // The range checks after this need every sigma to have been read without fault.
  if (check.failed()) return errors;
  check_reach(check, table, "position_sigma_m", "primary.facet_errors.position_sigma_m", errors.position_sigma_m);
  check.require(errors.roughness_wide_fraction <= 1.0, table, "roughness_wide_fraction",
                "primary.facet_errors.roughness_wide_fraction must be at most 1");
  // A nonzero wide fraction needs roughness_wide_sigma_deg to be present; a sigma written as 0 is
  // enough.
  check.require(errors.roughness_wide_fraction == 0.0 || table.get("roughness_wide_sigma_deg") != nullptr, table,
                "roughness_wide_fraction",
                "primary.facet_errors.roughness_wide_fraction needs roughness_wide_sigma_deg");
  return errors;
}

// The dish surface the facet centres lie on, and the focus.
DishSurface read_dish_surface(Checker& check, const toml::table& keys, const Mirror& primary) {
  DishSurface surface;
  // The dish shares the primary's vertex height.
  surface.vertex_z_m = primary.vertex_z_m;
  // dish has no default. Its absence is reported here, and read_word, finding no key, returns the
  // sphere value with no second fault.
  if (keys.get("dish") == nullptr) check.fail(keys.source(), "missing key 'primary.facets.dish'");
  surface.kind = read_word(check, keys, "dish", kDishWords, DishKind::sphere);
  surface.focal_length_m = check.real(keys, "focal_length_m", "primary.facets.focal_length_m").value_or(0.0);
  const auto radius = check.real(keys, "dish_radius_m", "primary.facets.dish_radius_m", false);
  if (check.failed()) return surface;
  check.require(is_valid_length(surface.focal_length_m), keys, "focal_length_m",
                "primary.facets.focal_length_m must exceed " + std::string(kToleranceText));
  check_reach(check, keys, "focal_length_m", "primary.facets.focal_length_m", surface.focal_length_m);
  // A paraboloid is fixed by its focal length alone, so dish_radius_m is refused for it. A sphere
  // needs that radius, at least as large as the outer radius.
  if (surface.kind == DishKind::paraboloid) {
    check.require(!radius, keys, "dish_radius_m", "primary.facets.dish_radius_m is for dish = \"sphere\" only");
    return surface;
  }
  if (!radius) {
    check.fail(keys.source(), "missing key 'primary.facets.dish_radius_m': the radius of the dish's sphere");
    return surface;
  }
  surface.sphere_radius_m = *radius;
  check.require(*radius >= primary.outer_radius_m, keys, "dish_radius_m",
                "primary.facets.dish_radius_m must be at least outer_radius_m: a smaller sphere has no cap that wide");
  check_reach(check, keys, "dish_radius_m", "primary.facets.dish_radius_m", *radius);
  return surface;
}

// The rule's facets, or nothing with the fault kept.
std::optional<std::vector<Facet>> facets_of_rule(Checker& check, const toml::table& keys, FacetedPrimary& faceted,
                                                 const Mirror& primary) {
  FacetRule rule;
  // The layout fills the primary's annulus as read_mirror read it.
  rule.inner_radius_m = primary.inner_radius_m;
  rule.outer_radius_m = primary.outer_radius_m;
  // shape is required like dish; gap_m may be absent, giving 0, and facet_focal_length defaults to
  // FacetFocalLength::dish.
  if (keys.get("shape") == nullptr) check.fail(keys.source(), "missing key 'primary.facets.shape'");
  rule.shape = read_word(check, keys, "shape", kShapeWords, FacetShape::hexagon);
  rule.size_m = check.real(keys, "size_m", "primary.facets.size_m").value_or(0.0);
  rule.gap_m = check.real(keys, "gap_m", "primary.facets.gap_m", false).value_or(0.0);
  rule.focal_length = read_word(check, keys, "facet_focal_length", kFacetFocalLengthChoices, FacetFocalLength::dish);
  if (check.failed()) return std::nullopt;
  check.require(is_valid_length(rule.size_m), keys, "size_m",
                "primary.facets.size_m must exceed " + std::string(kToleranceText));
  check.require(rule.gap_m >= 0.0, keys, "gap_m", "primary.facets.gap_m must not be negative");
  check_reach(check, keys, "size_m", "primary.facets.size_m", rule.size_m);
  check_reach(check, keys, "gap_m", "primary.facets.gap_m", rule.gap_m);
  if (check.failed()) return std::nullopt;
  faceted.layout = rule;
  // No outlines means the rule gives more than kMostFacets; an empty list means no facet fits.
  // Both are reported at size_m, the key that sets the count.
  const auto outlines = lay_out_outlines(rule, kMostFacets);
  if (!outlines) {
    check.require(false, keys, "size_m",
                  "primary.facets.size_m lays out more than " + std::to_string(kMostFacets) +
                      " facets, the most a dish may have");
    return std::nullopt;
  }
  if (outlines->empty()) {
    check.require(false, keys, "size_m",
                  "primary.facets.size_m: no facet this large fits between the primary's inner and outer radius");
    return std::nullopt;
  }
  // The facets are placed on the dish surface read_facets read before calling this.
  return facets_on_dish(*outlines, rule, faceted.surface);
}

// "TABLE:LINE: facet N" for a facet of a table.
std::string table_place(const std::string& table, const FacetRow& row, std::size_t facet) {
  // Facets are numbered from 1 in messages, so index 0 is "facet 1", at the table row's own line.
  return printable(table) + ":" + std::to_string(row.line) + ": facet " + std::to_string(facet + 1);
}

std::string metres(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g m", value);
  return text;
}

// Every position of a facet within reach, its whole outline on the
// primary's annulus.
void check_table_facet(Checker& check, const std::string& table, const FacetRow& row, std::size_t facet,
                       const Mirror& primary) {
  const FacetOutline& o = row.outline;
  // A row with no z counts as 0 for this test, and the aim point is checked only when the row
  // gives one.
  bool within = std::fabs(o.center_x_m) <= kMostReachM && std::fabs(o.center_y_m) <= kMostReachM &&
                std::fabs(row.z_m.value_or(0.0)) <= kMostReachM && std::fabs(o.size_m) <= kMostReachM;
  if (row.aim_m)
    within = within && std::fabs(row.aim_m->x) <= kMostReachM && std::fabs(row.aim_m->y) <= kMostReachM &&
             std::fabs(row.aim_m->z) <= kMostReachM;
  if (!within) {
    check.fail_elsewhere(table_place(table, row, facet) + " lies beyond " + metres(kMostReachM) + " of the vertex",
                         false);
    return;
  }
  const double farthest = farthest_from_axis(o);
  const double nearest = nearest_to_axis(o);
  // Only one radius fault is reported: a facet beyond the outer radius is not also tested against
  // the inner one.
  if (farthest > primary.outer_radius_m) {
    check.fail_elsewhere(table_place(table, row, facet) + " reaches " + metres(farthest) +
                             " from the axis, beyond the primary's outer radius of " + metres(primary.outer_radius_m),
                         false);
  } else if (nearest < primary.inner_radius_m) {
    check.fail_elsewhere(table_place(table, row, facet) + " reaches within " + metres(nearest) +
                             " of the axis, inside the primary's inner radius of " + metres(primary.inner_radius_m),
                         false);
  }
}

// The table's facets, or nothing with the fault kept.
std::optional<std::vector<FacetRow>> rows_of_table(Checker& check, const toml::table& keys, FacetedPrimary& faceted,
                                                   const Mirror& primary, const FacetTableSource& tables) {
  // A table excludes every rule key, and the first one present is reported. dish, dish_radius_m
  // and focal_length_m still apply with a table.
  for (const std::string_view key : kRuleKeys) {
    if (const toml::node* node = keys.get(key)) {
      check.fail(node->source(),
                 "'primary.facets." + std::string(key) + "' lays facets out by rule; a table lays them out itself");
      return std::nullopt;
    }
  }
  // The key is known to be present, since read_facets calls this only when "table" is given.
  const toml::node* name = keys.get("table");
  if (!name->is_string() || name->as_string()->get().empty()) {
    check.fail(name->source(), "'primary.facets.table' must be the name of a facet table");
    return std::nullopt;
  }
  const std::string given = name->as_string()->get();
  const std::string path = path_beside(check.path(), given);
  faceted.layout = FacetTableName{given, path};
  // Rows come through the tables callback. The path is recorded in faceted.layout before the read;
  // the caller adds it to input_files only after the facets pass.
  FacetTable table = tables(path);
  if (const auto* error = std::get_if<FacetTableError>(&table)) {
    check.fail_elsewhere(error->message, error->unreadable);
    return std::nullopt;
  }
  auto& rows = std::get<std::vector<FacetRow>>(table);
  // Facets are checked in order, and checking stops at the first fault.
  for (std::size_t k = 0; k < rows.size() && !check.failed(); ++k) check_table_facet(check, path, rows[k], k, primary);
  if (check.failed()) return std::nullopt;
  return std::move(rows);
}

// [primary.facets], and [primary.facet_errors] when given: the facets laid
// out by rule or read from a table, built into the dish. The primary's
// mirror gets the dish surface, on which the filled beam is aimed.
void read_facets(Checker& check, const toml::table& primary_table, Design& design, const FacetTableSource& tables) {
  // facet_errors without facets is a fault. A failure in either table lookup stops here before any
  // facet key is read.
  const toml::table* keys = check.table(primary_table, "facets", "primary.facets", false);
  const toml::table* errors = check.table(primary_table, "facet_errors", "primary.facet_errors", false);
  if (check.failed()) return;
  if (keys == nullptr) {
    if (errors != nullptr) check.fail(errors->source(), "[primary.facet_errors] needs a [primary.facets] table");
    return;
  }
  check.known_keys(
      *keys, "primary.facets",
      {"dish", "dish_radius_m", "focal_length_m", "shape", "size_m", "gap_m", "facet_focal_length", "table"});
  FacetedPrimary faceted;
  faceted.surface = read_dish_surface(check, *keys, design.primary);
  if (errors != nullptr) faceted.errors = read_facet_errors(check, *errors);
  if (check.failed()) return;
  // The presence of "table" chooses the table layout; otherwise the rule keys are read and shape
  // and size_m are required.
  const bool by_table = keys->get("table") != nullptr;
  std::vector<FacetRow> rows;
  std::vector<Facet> facets;
  if (by_table) {
    auto read = rows_of_table(check, *keys, faceted, design.primary, tables);
    if (!read) return;
    rows = std::move(*read);
    facets = facets_of_rows(rows, faceted.surface);
    design.input_files.push_back(std::get<FacetTableName>(faceted.layout).path);
  } else {
    auto laid_out = facets_of_rule(check, *keys, faceted, design.primary);
    if (!laid_out) return;
    facets = std::move(*laid_out);
  }
  // Without [primary.facet_errors] the dish is built with a default FacetErrors.
  auto built = build_dish(facets, faceted.errors.value_or(FacetErrors{}));
  if (const auto* fault = std::get_if<DishFault>(&built)) {
    std::string what = "facet " + std::to_string(fault->facet + 1) + (by_table ? "" : " of the layout");
    if (fault->other) what += " overlaps facet " + std::to_string(*fault->other + 1);
    if (by_table) {
      const auto& path = std::get<FacetTableName>(faceted.layout).path;
      if (fault->other) what += " (line " + std::to_string(rows[*fault->other].line) + ")";
      check.fail_elsewhere(printable(path) + ":" + std::to_string(rows[fault->facet].line) + ": " + what +
                               (fault->other ? "" : ": " + fault->reason),
                           false);
    } else {
      check.fail((errors != nullptr ? errors : keys)->source(), what + (fault->other ? "" : ": " + fault->reason));
    }
    return;
  }
  faceted.dish = std::move(std::get<Dish>(built));
  // The primary's own surface is the dish's, for the beam that fills it.
  Mirror& mirror = design.primary;
  // The mirror gets an all-zero sag and the dish's shape: a sphere of the dish radius, or a
  // paraboloid as a conic of curvature radius 2f and constant -1, so f = 28 m gives 56 m.
  mirror.sag = SagPolynomial{{}, 1.0};
  if (faceted.surface.kind == DishKind::sphere) {
    mirror.sphere_radius_m = faceted.surface.sphere_radius_m;
  } else {
    mirror.conic = ConicSag{2.0 * faceted.surface.focal_length_m, -1.0};
  }
  // design.facets is set only once the dish was built without fault.
  design.facets = std::move(faceted);
}

std::variant<Design, DesignError> read_design(const toml::table& root, Checker& check, const FacetTableSource& tables) {
  Design design;
  // Unknown root keys are faults; name is required and must be a non-empty string.
  check.known_keys(root, "", {"name", "start_height_m", "beam", "opaque_mirrors", "primary", "secondary", "focal_plane",
                              "obscuration"});
  const toml::node* name = root.get("name");
  if (name == nullptr) {
    check.fail(root.source(), "missing key 'name'");
  } else if (!name->is_string() || name->as_string()->get().empty()) {
    check.fail(name->source(), "'name' must be a text that is not empty");
  } else {
    design.name = name->as_string()->get();
  }
  // Absent keys default to kBeamStartHeightM, a filled beam and opaque mirrors, unlike design_of's
  // axis beam and transparent mirrors.
  design.start_height_m = check.real(root, "start_height_m", "start_height_m", false).value_or(kBeamStartHeightM);
  design.beam = read_word(check, root, "beam", kBeamWords, BeamStart::filled);
  design.opaque_mirrors = read_flag(check, root, "opaque_mirrors").value_or(true);
  if (const toml::table* primary = check.table(root, "primary", "primary", true)) {
    read_mirror(check, *primary, "primary", design.primary, true, design.input_files);
    // Facets are read only after the primary's own keys passed, since the dish and the layout use
    // its annulus and vertex.
    if (!check.failed()) read_facets(check, *primary, design, tables);
  }
  if (const toml::table* secondary = check.table(root, "secondary", "secondary", false)) {
    // emplace creates the secondary before it is read. On any fault the whole design is discarded
    // and only the error is returned.
    read_mirror(check, *secondary, "secondary", design.secondary.emplace(), false, design.input_files);
  }
  if (const toml::table* focal = check.table(root, "focal_plane", "focal_plane", true)) {
    read_focal_plane(check, *focal, design);
  }
  if (const toml::node* obscurations = root.get("obscuration")) read_obscurations(check, *obscurations, design);
  // The start height is checked last because it needs every surface's top, and only when
  // everything before passed.
  if (!check.failed()) check_start_height(check, root, design);
  // unreadable is true only when a file the design names could not be read; otherwise the fault
  // lies in some text.
  if (check.failed()) return DesignError{check.error(), check.unreadable()};
  return design;
}

// The shortest text that reads back as the same double (2.1205, not
// 2.1204999999999998): exact, and what a person would write.
std::string real_text(double value) {
  // A whole number gains ".0" so it reads back as a float: "2" becomes "2.0", while "1e+20" keeps
  // its exponent unchanged.
  std::string out = shortest_real_text(value);
  // TOML reads a number without a point or an exponent as an integer.
  if (out.find_first_of(".en") == std::string::npos) out += ".0";
  return out;
}

// Writes a TOML array such as [0.0, 1.5, -2.0].
std::string point_text(const Vec3& p) {
  std::string text(1, '[');
  text.append(real_text(p.x)).append(", ").append(real_text(p.y)).append(", ").append(real_text(p.z));
  return text.append("]");
}

void append_sag(std::string& text, const std::string& table, const SagPolynomial& sag) {
  // norm_radius_m is always written; coefficients equal to +0 are left out, so c0 = 0 with c1 =
  // 0.5 writes only c1.
  text += "\n[" + table + "]\nnorm_radius_m = " + real_text(sag.norm_radius_m) + "\n";
  for (int i = 0; i < kSagTerms; ++i) {
    const double c = sag.coefficients[static_cast<std::size_t>(i)];
    // Missing coefficients read as +0; a -0 is written, so that it stays one.
    if (c != 0.0 || std::signbit(c)) text += coefficient_key(i) + " = " + real_text(c) + "\n";
  }
}

// True when any coefficient is nonzero or a negative zero, the same test append_sag uses to write
// a coefficient.
bool has_polynomial(const SagPolynomial& sag) {
  for (const double c : sag.coefficients) {
    if (c != 0.0 || std::signbit(c)) return true;
  }
  return false;
}

// A table, read from a file or not, is written out in full: the printed
// design stands on its own.
void append_reflectivity(std::string& text, const Reflectivity& reflectivity) {
  if (reflectivity.wavelength_nm.empty()) {
    // A single fraction of 1.0 writes no key, since the reader gives 1.0 when the key is absent.
    if (reflectivity.fraction[0] != 1.0) text += "reflectivity = " + real_text(reflectivity.fraction[0]) + "\n";
  } else {
    text += "reflectivity = [";
    for (std::size_t i = 0; i < reflectivity.wavelength_nm.size(); ++i) {
      text.append(i == 0 ? "[" : ", [").append(real_text(reflectivity.wavelength_nm[i])).append(", ");
      text.append(real_text(reflectivity.fraction[i])).append("]");
    }
    text += "]\n";
  }
  // Likewise a degradation of 1.0 is not written.
  if (reflectivity.degradation != 1.0) text += "degradation = " + real_text(reflectivity.degradation) + "\n";
}

void append_mirror(std::string& text, const std::string& name, const Mirror& mirror) {
  text += "\n[" + name + "]\nouter_radius_m = " + real_text(mirror.outer_radius_m) + "\ninner_radius_m = " +
          real_text(mirror.inner_radius_m) + "\nvertex_z_m = " + real_text(mirror.vertex_z_m) + "\n";
  // A sphere cap writes neither a conic nor a sag, since read_mirror refuses a sphere beside
  // either.
  if (mirror.sphere_radius_m) {
    text += "sphere_radius_m = " + real_text(*mirror.sphere_radius_m) + "\n";
    append_reflectivity(text, mirror.reflectivity);
    return;
  }
  if (mirror.conic) {
    text += "curvature_radius_m = " + real_text(mirror.conic->curvature_radius_m) + "\nconic_constant = " +
            real_text(mirror.conic->conic_constant) + "\n";
  }
  append_reflectivity(text, mirror.reflectivity);
  // The sag table is written when there is no conic, since it is then the whole surface, or when
  // it holds a coefficient to keep. A conic with an all-zero sag writes no table.
  if (!mirror.conic || has_polynomial(mirror.sag)) append_sag(text, name + ".sag", mirror.sag);
}

// A TOML basic string holding the text exactly.
std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void append_annulus(std::string& text, const std::string& name, const Mirror& mirror) {
  text += "\n[" + name + "]\nouter_radius_m = " + real_text(mirror.outer_radius_m) +
          "\ninner_radius_m = " + real_text(mirror.inner_radius_m) + "\nvertex_z_m = " + real_text(mirror.vertex_z_m) +
          "\n";
}

void append_facets(std::string& text, const Mirror& primary, const FacetedPrimary& faceted) {
  // A faceted primary writes only its annulus, reflectivity and facet tables. The sphere or conic
  // read_facets gave it is left out, as read_mirror refuses a surface beside facets.
  append_annulus(text, "primary", primary);
  append_reflectivity(text, primary.reflectivity);
  const DishSurface& surface = faceted.surface;
  text +=
      "\n[primary.facets]\ndish = \"" + std::string(kDishKindWords[static_cast<std::size_t>(surface.kind)]) + "\"\n";
  if (surface.kind == DishKind::sphere) text += "dish_radius_m = " + real_text(surface.sphere_radius_m) + "\n";
  text += "focal_length_m = " + real_text(surface.focal_length_m) + "\n";
  if (const auto* rule = std::get_if<FacetRule>(&faceted.layout)) {
    text += "shape = \"" + std::string(kFacetShapeWords[static_cast<std::size_t>(rule->shape)]) +
            "\"\nsize_m = " + real_text(rule->size_m) + "\ngap_m = " + real_text(rule->gap_m) +
            "\nfacet_focal_length = \"" +
            std::string(kFacetFocalLengthWords[static_cast<std::size_t>(rule->focal_length)]) + "\"\n";
  } else {
    // The table is written by the name it was given, not the resolved path, so it is still found
    // relative to the design file's folder.
    text += "table = " + toml_string(std::get<FacetTableName>(faceted.layout).given) + "\n";
  }
  if (const auto& errors = faceted.errors) {
    // Every sigma is written, zeros included, so the section is complete without the reader's
    // defaults.
    text += "\n[primary.facet_errors]\nseed = " + std::to_string(errors->seed) +
            "\ntilt_sigma_deg = " + real_text(errors->tilt_sigma_deg) +
            "\nfocal_length_sigma_fraction = " + real_text(errors->focal_length_sigma_fraction) +
            "\nposition_sigma_m = " + real_text(errors->position_sigma_m) +
            "\nroughness_sigma_deg = " + real_text(errors->roughness_sigma_deg) +
            "\nroughness_wide_sigma_deg = " + real_text(errors->roughness_wide_sigma_deg) +
            "\nroughness_wide_fraction = " + real_text(errors->roughness_wide_fraction) + "\n";
  }
}

}  // namespace

std::variant<Design, DesignError> read_design_text(std::string_view text, const std::string& path) {
  // Facet tables are read from files with read_facet_table_file.
  return read_design_text(text, path, read_facet_table_file);
}

std::variant<Design, DesignError> read_design_text(std::string_view text, const std::string& path,
                                                   const FacetTableSource& tables) {
  Checker check(path);
  // Deep nesting is refused before toml::parse, which recurses once per level. This fault is
  // returned directly and is never put through the Checker.
  if (const auto deep = find_deep_nesting(text, kMostNesting)) {
    return DesignError{printable(path) + ":" + std::to_string(deep->line) + ":" + std::to_string(deep->column) +
                       ": the text nests deeper than " + std::to_string(kMostNesting) +
                       " levels of tables, arrays and dotted keys; a design needs three"};
  }
  try {
    // The path is given to the parser as the source name.
    const toml::table root = toml::parse(text, std::string_view(path));
    return read_design(root, check, tables);
  } catch (const toml::parse_error& error) {
    // A parse error's place and description are put in the Checker's "PATH:LINE:COLUMN: text"
    // form; unreadable stays false.
    check.fail(error.source(), std::string(error.description()));
    return DesignError{check.error()};
  }
}

std::variant<Design, DesignError> read_design_file(const std::string& path) {
  // The unreadable flag tells a file that could not be opened or read apart from faults in its
  // text.
  const DesignError unreadable{"Cannot read " + printable(path), true};
  // Opening a FIFO waits for a writer; a stop signal ends the wait, and the
  // caller looks at it.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return unreadable;
  const auto text = read_text_up_to(file.get(), kMostDesignBytes);
  if (!text) return unreadable;
  // A text longer than the limit means a larger file. It is refused at 1:1 as a fault of the text,
  // with unreadable false.
  if (text->size() > kMostDesignBytes) {
    return DesignError{printable(path) + ":1:1: a design file is at most 1 MiB; this one is larger"};
  }
  return read_design_text(*text, path);
}

std::string design_file_text(const Design& design, std::string_view heading) {
  // The heading defaults to the design's name, passed through printable because a comment line
  // cannot hold every character.
  std::string text = "# " + (heading.empty() ? printable(design.name) : std::string(heading)) +
                     "\n# Lengths in metres; a sag is z = sum of c_i (r / norm_radius_m)^(2 i), missing ones 0.\n";
  text += "name = " + toml_string(design.name) + "\nstart_height_m = " + real_text(design.start_height_m) + "\n";
  // The beam and the mirror flag are always written, defaults included, so the printed design does
  // not depend on the reader's defaults.
  text += std::string("beam = \"") + (design.beam == BeamStart::filled ? "filled" : "axis") + "\"\n";
  text += std::string("opaque_mirrors = ") + (design.opaque_mirrors ? "true" : "false") + "\n";
  if (design.facets) {
    append_facets(text, design.primary, *design.facets);
  } else {
    append_mirror(text, "primary", design.primary);
  }
  if (design.secondary) append_mirror(text, "secondary", *design.secondary);
  const FocalSurface& focal = design.focal;
  text += "\n[focal_plane]\nz_m = " + real_text(focal.z_m) + "\nradius_m = " + real_text(focal.radius_m) + "\n";
  // The focal plane's curvature radius is written only when the design has one.
  if (focal.curvature_radius_m) text += "curvature_radius_m = " + real_text(*focal.curvature_radius_m) + "\n";
  for (const Obscuration& o : design.obscurations) {
    text += "\n[[obscuration]]\n";
    if (o.kind == Obscuration::Kind::disc) {
      // A disc always writes its inner radius, even 0.
      text += "kind = \"disc\"\ncenter_z_m = " + real_text(o.center_z_m) + "\nradius_m = " + real_text(o.radius_m) +
              "\ninner_radius_m = " + real_text(o.inner_radius_m) + "\n";
    } else if (o.kind == Obscuration::Kind::cylinder) {
      text += "kind = \"cylinder\"\ncenter_z_m = " + real_text(o.center_z_m) + "\nradius_m = " +
              real_text(o.radius_m) + "\nlength_m = " + real_text(o.length_m) + "\n";
    } else {
      text += "kind = \"rod\"\nfrom_m = " + point_text(o.from_m) + "\nto_m = " + point_text(o.to_m) +
              "\nradius_m = " + real_text(o.radius_m) + "\n";
    }
  }
  return text;
}

}  // namespace raylume
