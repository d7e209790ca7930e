// Arbitrary doubles for origin and direction, through each built-in design.
#include "prescription/prescription_trace.h"
#include "tests/fuzz/trace_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using raylume::PathStatus;
  raylume::fuzz::DoubleReader in{data, size};
  const raylume::SourcePhoton photon = raylume::fuzz::read_photon(in);
  // The byte after the six doubles picks the design modulo the table size, so each built-in
  // prescription is reached; once the input runs out next_byte gives 0 and the first design.
  const auto& design = raylume::kPrescriptions[in.next_byte() % raylume::kPrescriptions.size()];
  // The id is a single byte, 0 to 255, which check_path compares with the path's id.
  const std::uint64_t id = in.next_byte();
  const raylume::PhotonPath path = raylume::trace_prescription_photon(photon, id, design);
  // A design with a secondary mirror allows one more point on each path: a detected photon ends
  // with four points there and with three without a secondary.
  if (design.secondary) {
    raylume::fuzz::check_path(path, id, photon.origin,
                              {{PathStatus::detected, {4}},
                               {PathStatus::missed_primary, {1}},
                               {PathStatus::missed_screen, {2, 3, 4}},
                               {PathStatus::invalid_input, {1, 2, 3}}});
  } else {
    raylume::fuzz::check_path(path, id, photon.origin,
                              {{PathStatus::detected, {3}},
                               {PathStatus::missed_primary, {1}},
                               {PathStatus::missed_screen, {2, 3}},
                               {PathStatus::invalid_input, {1, 2}}});
  }
  return 0;
}
