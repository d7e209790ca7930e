#pragma once

#include <ostream>
#include <vector>

#include "model/exit_code.h"
#include "model/records.h"
#include "reference/scene.h"

#include "reference/reference_options.h"

namespace raylume {

// The scene and the photons of a run, as the program traces them (each with
// trace_reference_photon); the photons are empty when they cannot be made.
ReferenceScene reference_scene(const ReferenceOptions& options);
std::vector<SourcePhoton> generate_source_photons(const ReferenceOptions& options, const ReferenceScene& scene);

// One whole run of raylume_reference: opens the path file, generates the
// photons, traces and writes each, prints the summary on out. Returns the exit
// code: 0 for a complete run, 1 when the file cannot be opened or written or
// the photons cannot be generated (the message goes to err).
ExitCode run_reference(const ReferenceOptions& options, std::ostream& out, std::ostream& err);

}  // namespace raylume
