#pragma once

#include <optional>
#include <ostream>
#include <string_view>

#include "analysis/psf.h"

namespace raylume {

// The summary, in the tracers' style: counts, then the spot, or a line saying
// that no spot can be measured.
void write_psf_report(std::ostream& out, std::string_view paths_file, const PsfTally& tally,
                      const std::optional<SpotStats>& spot, double fraction);

}  // namespace raylume
