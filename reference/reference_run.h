#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <variant>
#include <vector>

#include "model/exit_code.h"
#include "model/records.h"
#include "model/sampling.h"
#include "reference/scene.h"
#include "reference/sources.h"

#include "reference/reference_options.h"

namespace raylume {

// The scene and the photons of a run, as the program traces them (each with
// trace_reference_photon); the photons are empty when they cannot be made.
ReferenceScene reference_scene(const ReferenceOptions& options);
std::vector<SourcePhoton> generate_source_photons(const ReferenceOptions& options, const ReferenceScene& scene);

// The same photons one at a time: the run's source (nothing when it gives
// no photons), then photon i of it, exactly as the array above holds it
// (nothing where it cannot be made, which leaves that array empty).
using ReferenceSource = std::variant<ParallelBeam, Illuminator, Laser>;
std::optional<ReferenceSource> reference_source(const ReferenceOptions& options, const ReferenceScene& scene);
std::optional<SourcePhoton> source_photon(const ReferenceSource& source, std::uint64_t i);

// One whole run of raylume_reference: opens the path file, generates the
// photons, traces and writes each, prints the summary on out. Returns the exit
// code: 0 for a complete run, 1 when the file cannot be opened or written or
// the photons cannot be generated (the message goes to err).
ExitCode run_reference(const ReferenceOptions& options, std::ostream& out, std::ostream& err);

}  // namespace raylume
