/*
 * Evaluates a mirror's reflectivity table. A table with no wavelengths holds one fraction for
 * every wavelength, and reflects_all recognises the default of everything reflected. Lookups
 * interpolate linearly between rows and hold the end fractions beyond the table's ends.
 */
#include "trace/reflectivity.h"

#include <algorithm>

namespace raylume {

bool reflects_all(const Reflectivity& r) {
  return r.wavelength_nm.empty() && r.fraction.size() == 1 && r.fraction[0] == 1.0 && r.degradation == 1.0;
}

std::optional<std::pair<double, double>> covered_wavelengths(const Reflectivity& r) {
  if (r.wavelength_nm.empty()) return std::nullopt;
  return std::pair{r.wavelength_nm.front(), r.wavelength_nm.back()};
}

double reflectivity_at(const Reflectivity& r, double wavelength_nm) {
  if (r.wavelength_nm.empty()) return r.fraction[0] * r.degradation;
  const auto& w = r.wavelength_nm;
  // The first row at or above the wavelength, and the one before it.
  const std::size_t k = static_cast<std::size_t>(std::lower_bound(w.begin(), w.end(), wavelength_nm) - w.begin());
  // A wavelength at or below the first row takes the first fraction, and one above the last row
  // takes the last.
  if (k == 0) return r.fraction[0] * r.degradation;
  if (k == w.size()) return r.fraction.back() * r.degradation;
  // With rows 400 nm → 0.8 and 500 nm → 0.9, a lookup at 450 nm gives a share of 0.5 and a
  // fraction of 0.85.
  const double share = (wavelength_nm - w[k - 1]) / (w[k] - w[k - 1]);
  const double fraction = r.fraction[k - 1] + (r.fraction[k] - r.fraction[k - 1]) * share;
  return fraction * r.degradation;
}

}  // namespace raylume
