#pragma once

#include <optional>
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

}  // namespace raylume
