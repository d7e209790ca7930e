#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/bench_rows.h"
#include "model/sampling.h"
#include "trace/design_beam.h"
#include "trace/design_file.h"
#include "trace/design_trace.h"
#include "trace/trace_run.h"

namespace raylume::bench {
namespace {

constexpr std::uint64_t kRunPhotons = 1000000;

// A built-in design as raylume_trace reads it: printed as a design file and
// read back.
Design printed_design(std::size_t k) {
  return std::get<Design>(read_design_text(design_file_text(design_of(kPrescriptions[k])), "bench.toml"));
}

// A whole raylume_trace run of 10^6 photons to /dev/null on 1 or 2 threads:
// make, trace and format the photons in chunks, write them in order.
void trace_run_bench(benchmark::State& state) {
  const Design design = printed_design(static_cast<std::size_t>(state.range(0)));
  const auto threads = static_cast<std::uint64_t>(state.range(1));
  for (auto _ : state) {
    const auto beam = design_beam(kRunPhotons, {0.0, 0.0, design.start_height_m, 400.0}, design);
    auto workspace = allocate_chunk_workspace(chunk_count(kRunPhotons), threads);
    auto file = open_path_file("/dev/null");
    write_path_header(*file);
    benchmark::DoNotOptimize(trace_beam(*beam, design, *file, *workspace));
    close_path_file(*file);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRunPhotons));
  state.SetLabel(design.name + ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads"));
}
BENCHMARK(trace_run_bench)
    ->Name("trace_run")
    ->ArgsProduct({{0, 1, 2, 3}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same design traced the straightforward way: one thread, every row
// through an ofstream with precision 17.
void trace_iostream_bench(benchmark::State& state) {
  const Design design = printed_design(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const auto photons = generate_parallel_beam(kRunPhotons, {0.0, 0.0, design.start_height_m, 400.0},
                                                design.primary.outer_radius_m);
    std::ofstream out("/dev/null");
    out.precision(17);
    out << kPathHeader;
    for (const SourcePhoton& photon : photons) {
      const PhotonPath path = trace_design_photon(photon, design);
      write_row_with_ostream(out, photon, path);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRunPhotons));
  state.SetLabel(design.name + ", iostream");
}
BENCHMARK(trace_iostream_bench)->Name("trace_run/iostream")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace raylume::bench
