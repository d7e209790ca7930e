/*
 * Builds a wavelength spectrum, either from a checked CSV table or as Cherenkov light between two
 * limits, and samples wavelengths from it. For a table, it also builds the cumulative light at
 * each row and scales everything so the whole is 1. spectrum_wavelength can then invert that
 * cumulative directly for a share u. spectrum_share gives each photon its u.
 */
#include "trace/spectrum.h"

#include <algorithm>
#include <cmath>

namespace raylume {

std::variant<Spectrum, CsvError> spectrum_of_table(const CsvTable& table, const std::string& shown) {
  Spectrum spectrum;
  spectrum.source = shown;
  for (std::size_t k = 0; k < table.rows.size(); ++k) {
    const double wavelength = table.rows[k][0];
    const double intensity = table.rows[k][1];
    const std::string place = shown + ":" + std::to_string(table.lines[k]) + ": ";
    // Written as negations so that NaN values are refused as well.
    if (!(wavelength > 0.0)) return CsvError{place + "a wavelength must be greater than 0"};
    if (k > 0 && !(wavelength > spectrum.wavelength_nm.back())) {
      return CsvError{place + "the wavelengths must increase from row to row"};
    }
    if (!(intensity >= 0.0)) return CsvError{place + "an intensity must not be negative"};
    spectrum.wavelength_nm.push_back(wavelength);
    spectrum.intensity.push_back(intensity);
  }
  // The light in each interval, by the trapezoid: exact for a linear intensity.
  spectrum.cumulative.push_back(0.0);
  for (std::size_t k = 1; k < spectrum.wavelength_nm.size(); ++k) {
    const double width = spectrum.wavelength_nm[k] - spectrum.wavelength_nm[k - 1];
    spectrum.cumulative.push_back(spectrum.cumulative.back() +
                                  width * (spectrum.intensity[k - 1] + spectrum.intensity[k]) / 2.0);
  }
  // A single row leaves the total at 0, which the check below refuses.
  const double total = spectrum.cumulative.back();
  if (!std::isfinite(total)) {
    return CsvError{shown + ":" + std::to_string(table.lines.back()) +
                    ": the spectrum's light adds up beyond the largest double; scale its intensities down"};
  }
  if (!(total > 0.0)) {
    return CsvError{shown + ":" + std::to_string(table.lines.back()) +
                    ": the spectrum holds no light: it needs two rows or more and some intensity between them"};
  }
  // After this scaling, cumulative ends at exactly 1 and the intensities integrate to 1, so
  // spectrum_wavelength works in shares of the whole.
  for (double& c : spectrum.cumulative) c /= total;
  for (double& i : spectrum.intensity) i /= total;
  return spectrum;
}

std::variant<Spectrum, CsvError> read_spectrum(const std::string& path, const std::string& shown) {
  auto table = read_csv_table(path, shown, {"wavelength_nm", "intensity"});
  if (auto* error = std::get_if<CsvError>(&table)) return std::move(*error);
  return spectrum_of_table(std::get<CsvTable>(table), shown);
}

std::optional<Spectrum> cherenkov_spectrum(double from_nm, double to_nm) {
  if (!(from_nm > 0.0) || !(to_nm > from_nm) || !std::isfinite(to_nm)) return std::nullopt;
  Spectrum spectrum;
  spectrum.wavelength_nm = {from_nm, to_nm};
  // A Cherenkov spectrum fills no intensity or cumulative; spectrum_wavelength uses only its two
  // limits.
  spectrum.cherenkov = true;
  spectrum.source = "the Cherenkov spectrum";
  return spectrum;
}

double spectrum_wavelength(const Spectrum& spectrum, double u) {
  const auto& w = spectrum.wavelength_nm;
  if (spectrum.cherenkov) {
    // The light below x is (1/a - 1/x) / (1/a - 1/b) of the whole.
    const double a = 1.0 / w.front();
    const double b = 1.0 / w.back();
    // With limits 300 and 600 nm, u = 0.5 gives 1/(1/300 − 0.5/600) = 400 nm; u = 0 and u = 1 give
    // the two limits.
    return 1.0 / (a - u * (a - b));
  }
  const auto& c = spectrum.cumulative;
  // The interval that holds the share u, then the point within it where the
  // area under the linear intensity reaches the rest: the root of
  // y0 x + s x^2 / 2 = A, written so that it stays exact when s = 0.
  std::size_t k = static_cast<std::size_t>(std::upper_bound(c.begin(), c.end(), u) - c.begin());
  // upper_bound returns 0 only if u < 0, and returns the end when u ≥ 1, so the clamp keeps k on a
  // real interval.
  k = std::clamp<std::size_t>(k, 1, w.size() - 1);
  const double width = w[k] - w[k - 1];
  const double y0 = spectrum.intensity[k - 1];
  const double slope = (spectrum.intensity[k] - y0) / width;
  // The max keeps rounding from making the remaining area negative.
  const double area = std::max(0.0, u - c[k - 1]);
  const double root = std::sqrt(std::max(0.0, y0 * y0 + 2.0 * slope * area));
  // This equals (root − y0)/s, rearranged so it never divides by the slope. It is 0 only when both
  // y0 and root are 0.
  const double x = y0 + root > 0.0 ? 2.0 * area / (y0 + root) : 0.0;
  // The min keeps rounding from carrying the result past the interval's upper row.
  return std::min(w[k - 1] + x, w[k]);
}

double spectrum_share(std::uint64_t photon_id) {
  double share = 0.0;
  double digit_value = 1.0 / 3.0;
  // Photon 0 samples 0; photons 1, 2, 3 and 4 (1, 2, 10 and 11 in base 3) sample 1/3, 2/3, 1/9 and
  // 4/9.
  for (std::uint64_t i = photon_id; i > 0; i /= 3) {
    share += static_cast<double>(i % 3) * digit_value;
    digit_value /= 3.0;
  }
  return share;
}

}  // namespace raylume
