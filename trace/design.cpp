/*
 * Turns a built-in prescription into a Design with an on-axis beam and transparent mirrors,
 * leaving the secondary absent when the prescription has none.
 */
#include "trace/design.h"

namespace raylume {

Design design_of(const TelescopePrescription& prescription) {
  Design design;
  design.name = std::string(prescription.design_name);
  design.beam = BeamStart::axis;
  design.opaque_mirrors = false;
  design.primary = mirror_of(prescription.primary);
  if (prescription.secondary) design.secondary = mirror_of(*prescription.secondary);
  design.focal = {prescription.focal_plane_z_m, prescription.focal_plane_radius_m, std::nullopt};
  return design;
}

}  // namespace raylume
