#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "trace/csv_table.h"

namespace raylume {

// The light a run's photons take their wavelengths from: a table of
// intensity against wavelength, linear between its rows, or the spectrum of
// Cherenkov light, intensity proportional to 1 / wavelength^2 between two
// limits.
struct Spectrum {
  std::vector<double> wavelength_nm;  // increasing; the two limits for Cherenkov light
  std::vector<double> intensity;      // a table's, one per wavelength
  std::vector<double> cumulative;     // a table's: the light below each row, the whole being 1
  bool cherenkov = false;
  std::string source;  // the file, or "the Cherenkov spectrum"
};

// A spectrum file (the header wavelength_nm,intensity; wavelengths
// increasing, intensities not negative, some light in all). Refusals name
// the file and line.
std::variant<Spectrum, CsvError> read_spectrum(const std::string& path, const std::string& shown);
std::variant<Spectrum, CsvError> spectrum_of_table(const CsvTable& table, const std::string& shown);

// Cherenkov light between the limits; nothing unless 0 < from < to.
std::optional<Spectrum> cherenkov_spectrum(double from_nm, double to_nm);

// The wavelength below which the share u (in [0, 1]) of the light lies.
double spectrum_wavelength(const Spectrum& spectrum, double u);

// The share that photon i samples: the radical inverse of i in base 3 (its
// digits in base 3 mirrored about the point), a low-discrepancy sequence,
// so that every run of consecutive photons spreads evenly over the spectrum,
// and one that follows neither the spiral's radius (which grows with i) nor
// its angle (i times the golden fraction).
double spectrum_share(std::uint64_t photon_id);

}  // namespace raylume
