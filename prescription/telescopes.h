#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace raylume {

// z(r) = sum of c_i * (r / a)^(2i), i = 0..12, in metres above the vertex.
struct SagPolynomial {
  std::array<double, 13> coefficients{};
  double norm_radius_m = 1.0;
};

// The mirror z = vertex_z_m + sag(r) for inner_radius_m <= r <= outer_radius_m.
struct AsphericSurface {
  double vertex_z_m = 0.0;
  double inner_radius_m = 0.0;
  double outer_radius_m = 0.0;
  SagPolynomial sag;
};

// With a sphere radius the primary is the lower cap of that sphere whose
// lowest point is the vertex, and the sag is ignored; without one it is the
// aspheric surface of its vertex, radii and sag.
struct PrimaryMirror {
  double outer_radius_m = 0.0;
  double inner_radius_m = 0.0;
  double vertex_z_m = 0.0;
  std::optional<double> sphere_radius_m;
  SagPolynomial sag;
};

// Every photon of a built-in design's beam starts on the disc over the
// primary at this height (in metres above the vertex plane).
inline constexpr double kBeamStartHeightM = 60.0;

enum class TelescopeClass : std::uint8_t { LST = 0, MST = 1, SST = 2, SCT = 3 };

struct TelescopePrescription {
  TelescopeClass telescope = TelescopeClass::LST;
  std::uint8_t design = 0;
  std::string_view design_name;
  std::string_view model_version;
  PrimaryMirror primary;
  std::optional<AsphericSurface> secondary;
  double focal_plane_z_m = 0.0;
  double focal_plane_radius_m = 0.0;
};

// The four built-in designs, in the order of their class.
extern const std::array<TelescopePrescription, 4> kPrescriptions;

// The design named by a --telescope text: the class name in upper or lower
// case, or the design's own name exactly. Nothing for any other text.
std::optional<TelescopePrescription> find_prescription(std::string_view text);

}  // namespace raylume
