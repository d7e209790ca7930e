#include "trace/design.h"

namespace raylume {

Design design_of(const TelescopePrescription& prescription) {
  Design design;
  design.name = std::string(prescription.design_name);
  design.primary = prescription.primary;
  design.secondary = prescription.secondary;
  design.focal_plane_z_m = prescription.focal_plane_z_m;
  design.focal_plane_radius_m = prescription.focal_plane_radius_m;
  return design;
}

}  // namespace raylume
