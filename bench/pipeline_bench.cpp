/*
 * generate_trace_format drives a generator and a per-photon tracer, both passed in as callables.
 * The two benchmarks differ only in what they pass: star photons with the reference scene, or vadi
 * photons on axis with the third prescription.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_rows.h"
#include "model/path_file.h"
#include "prescription/prescription_trace.h"
#include "reference/reference_trace.h"

namespace raylume::bench {
namespace {

// What a whole run must do at the least: generate, trace, and format every
// row into memory. The programs' wall time is compared with this.
template <class Generate, class Trace>
void generate_trace_format(benchmark::State& state, Generate generate, Trace trace) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  std::vector<char> row(kMaxRowBytes);
  for (auto _ : state) {
    // The photons are generated inside the timed loop, so generation is part of each iteration's
    // cost.
    for (const SourcePhoton& photon : generate(count)) {
      PhotonPath path = trace(photon);
      // The photon's wavelength is copied into the path before formatting, so the row carries it
      // whatever the trace left there.
      path.wavelength_nm = photon.wavelength_nm;
      benchmark::DoNotOptimize(format_path_row(row.data(), photon, path));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void generate_trace_format_reference(benchmark::State& state) {
  const ReferenceScene scene;
  generate_trace_format(state, star_photons, [&scene](const SourcePhoton& photon) {
    return trace_reference_photon(photon, photon.photon_id, scene);
  });
}
BENCHMARK(generate_trace_format_reference)->Arg(1000000)->Unit(benchmark::kMillisecond);

void generate_trace_format_vadi(benchmark::State& state) {
  const TelescopePrescription& design = kPrescriptions[2];
  generate_trace_format(
      state, [&design](std::uint64_t count) { return vadi_photons(count, design, 0.0); },
      [&design](const SourcePhoton& photon) { return trace_prescription_photon(photon, photon.photon_id, design); });
}
BENCHMARK(generate_trace_format_vadi)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace raylume::bench
