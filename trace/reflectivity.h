#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace raylume {

// The share of the light a mirror reflects: a fraction in [0, 1] against
// wavelength, linear between the rows of its table (or one fraction for
// every wavelength), times a degradation factor in [0, 1] for dust and age.
// The default reflects everything.
struct Reflectivity {
  std::vector<double> wavelength_nm;  // increasing; empty for one fraction at every wavelength
  std::vector<double> fraction = {1.0};
  double degradation = 1.0;
  std::string source;  // what messages call the table: a key or a file
};

// True when the mirror reflects all light at every wavelength.
bool reflects_all(const Reflectivity& reflectivity);

// The wavelengths the table covers; nothing when it covers every one.
std::optional<std::pair<double, double>> covered_wavelengths(const Reflectivity& reflectivity);

// The share reflected at a wavelength the table covers (the run checks that
// before tracing): the fraction there times the degradation.
double reflectivity_at(const Reflectivity& reflectivity, double wavelength_nm);

}  // namespace raylume
