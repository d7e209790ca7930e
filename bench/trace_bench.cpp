/*
 * Times tracing of 10000 photons through the reference scene with structure on and off. It also
 * times each of the four prescriptions on axis and at 1 degree, one photon at a time and in
 * batches. The photons are made once before the timed loop, so only the trace is measured.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_rows.h"
#include "prescription/prescription_batch.h"
#include "prescription/prescription_trace.h"
#include "reference/reference_trace.h"

namespace raylume::bench {
namespace {

constexpr std::uint64_t kPhotons = 10000;

void trace_reference_photon_bench(benchmark::State& state) {
  ReferenceScene scene;
  // Arg(1) and Arg(0) turn the structure on and off, and the label is chosen from the same flag.
  scene.structure_enabled = state.range(0) != 0;
  const auto photons = star_photons(kPhotons);
  for (auto _ : state) {
    for (const SourcePhoton& photon : photons) {
      benchmark::DoNotOptimize(trace_reference_photon(photon, photon.photon_id, scene));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photons.size()));
  state.SetLabel(scene.structure_enabled ? "star, structure" : "star, no structure");
}
BENCHMARK(trace_reference_photon_bench)->Name("trace_reference_photon")->Arg(1)->Arg(0);

void trace_prescription_photon_bench(benchmark::State& state) {
  const TelescopePrescription& design = kPrescriptions[static_cast<std::size_t>(state.range(0))];
  // The second argument, 0 or 1, is passed straight on as the field value, and the label names 1
  // as 1 degree.
  const double field = static_cast<double>(state.range(1));
  const auto photons = vadi_photons(kPhotons, design, field);
  for (auto _ : state) {
    for (const SourcePhoton& photon : photons) {
      benchmark::DoNotOptimize(trace_prescription_photon(photon, photon.photon_id, design));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photons.size()));
  state.SetLabel(std::string(design.design_name) + (field == 0.0 ? ", on axis" : ", 1 degree"));
}
BENCHMARK(trace_prescription_photon_bench)
    ->Name("trace_prescription_photon")
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

// The same photons kBatchLanes at a time, as raylume_vadi traces them.
void trace_prescription_batch_bench(benchmark::State& state) {
  // Uses the same photons, arguments and labels as the per-photon benchmark, so the two compare
  // directly per photon.
  const TelescopePrescription& design = kPrescriptions[static_cast<std::size_t>(state.range(0))];
  const double field = static_cast<double>(state.range(1));
  const auto photons = vadi_photons(kPhotons, design, field);
  for (auto _ : state) {
    trace_in_batches(photons, [&design](std::span<const SourcePhoton> batch, std::span<PhotonPath> paths) {
      trace_prescription_batch(batch, design, paths);
    });
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photons.size()));
  state.SetLabel(std::string(design.design_name) + (field == 0.0 ? ", on axis" : ", 1 degree"));
}
BENCHMARK(trace_prescription_batch_bench)
    ->Name("trace_prescription_batch")
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

}  // namespace
}  // namespace raylume::bench
