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
void generate_trace_format_reference(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  const ReferenceScene scene;
  std::vector<char> row(kMaxRowBytes);
  for (auto _ : state) {
    const auto photons = star_photons(count);
    for (const SourcePhoton& photon : photons) {
      PhotonPath path = trace_reference_photon(photon, photon.photon_id, scene);
      path.wavelength_nm = photon.wavelength_nm;
      benchmark::DoNotOptimize(format_path_row(row.data(), photon, path));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(generate_trace_format_reference)->Arg(1000000)->Unit(benchmark::kMillisecond);

void generate_trace_format_vadi(benchmark::State& state) {
  const auto count = static_cast<std::uint64_t>(state.range(0));
  const TelescopePrescription& design = kPrescriptions[2];
  std::vector<char> row(kMaxRowBytes);
  for (auto _ : state) {
    const auto photons = vadi_photons(count, design, 0.0);
    for (const SourcePhoton& photon : photons) {
      PhotonPath path = trace_prescription_photon(photon, photon.photon_id, design);
      path.wavelength_nm = photon.wavelength_nm;
      benchmark::DoNotOptimize(format_path_row(row.data(), photon, path));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(generate_trace_format_vadi)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace raylume::bench
