#pragma once

#include <optional>
#include <ostream>
#include <vector>

#include "model/exit_code.h"
#include "model/records.h"
#include "model/sampling.h"
#include "prescription/telescopes.h"

#include "prescription/vadi_options.h"

namespace raylume {

// The parallel beam of a run over the design's primary, as the program
// traces it (each photon with trace_prescription_photon); empty when it
// cannot be made.
std::vector<SourcePhoton> generate_vadi_photons(const PrescriptionOptions& options,
                                                const TelescopePrescription& design);

// The same beam's photons one at a time (beam_photon), nothing when it has none.
std::optional<ParallelBeam> vadi_beam(const PrescriptionOptions& options, const TelescopePrescription& design);

// One whole run of raylume_vadi: looks the design up, generates the parallel
// beam over the primary, opens the path file, traces and writes each photon,
// prints the summary on out. Returns the exit code: 0 for a complete run, 1
// when the photons cannot be generated or the file cannot be opened or
// written, 2 for an unknown telescope (the messages go to err).
ExitCode run_vadi(const PrescriptionOptions& options, std::ostream& out, std::ostream& err);

}  // namespace raylume
