/*
 * Times the three photon generators, each making 100000 photons per iteration. per_photon runs the
 * given generator inside the timed loop and reports throughput in photons, so the three results
 * compare per photon rather than per call.
 */
#include <benchmark/benchmark.h>

#include "model/sampling.h"
#include "reference/sources.h"

namespace raylume::bench {
namespace {

constexpr std::uint64_t kPhotons = 100000;

template <class Generate>
void per_photon(benchmark::State& state, Generate generate) {
  for (auto _ : state) benchmark::DoNotOptimize(generate());
  // Items are photons, not calls: iterations times kPhotons, so the rate reads as photons per
  // second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPhotons));
}

void generate_star(benchmark::State& state) {
  per_photon(state, [] { return generate_parallel_beam(kPhotons, {0.0, 0.0, 50.0, 400.0}, 6.0); });
}
void generate_illuminator_bench(benchmark::State& state) {
  per_photon(state, [] { return generate_illuminator(kPhotons, {{0.0, 0.0, 50.0}, 400.0, 1.0}, 6.0); });
}
void generate_laser_bench(benchmark::State& state) {
  per_photon(state, [] {
    return generate_laser(kPhotons, {{0.0, 0.0, -1.0}, {0.0, 0.0, 50.0}, 0.017453292519943295, 400.0}, 6.0);
  });
}
BENCHMARK(generate_star)->Name("generate_parallel_beam");
BENCHMARK(generate_illuminator_bench)->Name("generate_illuminator");
BENCHMARK(generate_laser_bench)->Name("generate_laser");

}  // namespace
}  // namespace raylume::bench
