#pragma once

#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "model/path_file.h"
#include "model/records.h"

namespace raylume {

// The loop both programs share: each photon, in array order, is traced, given
// its wavelength, counted and written at once; no path outlives its row. The
// loop stops at the first failed write, since nothing traced after it could
// reach the file. Nothing when a write failed.
template <class Trace>
std::optional<StatusCounts> trace_to_path_file(const std::vector<SourcePhoton>& photons, PathFile& file,
                                               Trace&& trace) {
  StatusCounts counts;
  for (const SourcePhoton& photon : photons) {
    PhotonPath path = trace(photon);
    path.wavelength_nm = photon.wavelength_nm;
    count_status(counts, path.status);
    if (!write_path_row(file, photon, path)) return std::nullopt;
  }
  return counts;
}

// The run's last steps, shared by both drivers: trace and write every photon,
// then close the file. Only a file that reached the system whole counts: on
// any failed write, "Cannot write PATH" goes to err and there is nothing.
template <class Trace>
std::optional<StatusCounts> write_traced_paths(const std::vector<SourcePhoton>& photons, PathFile& file,
                                               std::string_view path, std::ostream& err, Trace&& trace) {
  const auto counts = trace_to_path_file(photons, file, trace);
  const bool written = close_path_file(file);
  if (!counts || !written) {
    write_cannot_write(err, path);
    return std::nullopt;
  }
  return counts;
}

}  // namespace raylume
