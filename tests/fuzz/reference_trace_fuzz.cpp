// Arbitrary doubles for origin and direction, with and without structure.
#include "reference/reference_trace.h"
#include "tests/fuzz/trace_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using raylume::PathStatus;
  raylume::fuzz::DoubleReader in{data, size};
  const raylume::SourcePhoton photon = raylume::fuzz::read_photon(in);
  raylume::ReferenceScene scene;
  // An even byte enables the structure and an odd one disables it, so both scenes are fuzzed.
  scene.structure_enabled = (in.next_byte() & 1) == 0;
  const std::uint64_t id = in.next_byte();
  const raylume::PhotonPath path = raylume::trace_reference_photon(photon, id, scene);
  // Camera or mast may stop a photon at its second or third point, a missed primary may still hold
  // two points, and invalid input keeps only the origin.
  raylume::fuzz::check_path(path, id, photon.origin,
                            {{PathStatus::detected, {3}},
                             {PathStatus::blocked_camera, {2, 3}},
                             {PathStatus::blocked_mast, {2, 3}},
                             {PathStatus::missed_primary, {1, 2}},
                             {PathStatus::missed_screen, {2, 3}},
                             {PathStatus::invalid_input, {1}}});
  return 0;
}
