#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_rows.h"
#include "model/path_run.h"
#include "prescription/prescription_batch.h"
#include "prescription/prescription_trace.h"
#include "reference/reference_trace.h"

namespace raylume::bench {
namespace {

constexpr std::uint64_t kRunPhotons = 1000000;

// One configuration of a whole run: its photons and its trace.
struct RunCase {
  const char* name;
  std::vector<SourcePhoton> (*generate)(std::uint64_t count);
  PhotonPath (*trace)(const SourcePhoton& photon);
};

const ReferenceScene& structure_scene() {
  static const ReferenceScene scene;
  return scene;
}
const ReferenceScene& bare_scene() {
  static const ReferenceScene scene = [] {
    ReferenceScene s;
    s.structure_enabled = false;
    return s;
  }();
  return scene;
}

const RunCase kCases[] = {
    {"reference, with structure", star_photons,
     [](const SourcePhoton& p) { return trace_reference_photon(p, p.photon_id, structure_scene()); }},
    {"reference, no structure", star_photons,
     [](const SourcePhoton& p) { return trace_reference_photon(p, p.photon_id, bare_scene()); }},
    {"laser, 1 degree divergence", [](std::uint64_t n) { return laser_photons(n, 1.0); },
     [](const SourcePhoton& p) { return trace_reference_photon(p, p.photon_id, structure_scene()); }},
    {"SCT", [](std::uint64_t n) { return vadi_photons(n, kPrescriptions[3], 0.0); },
     [](const SourcePhoton& p) { return trace_prescription_photon(p, p.photon_id, kPrescriptions[3]); }},
    {"SST at 1 degree", [](std::uint64_t n) { return vadi_photons(n, kPrescriptions[2], 1.0); },
     [](const SourcePhoton& p) { return trace_prescription_photon(p, p.photon_id, kPrescriptions[2]); }},
};

// The designed programs' trace of several photons at once; none for the
// configurations whose program traces one photon at a time.
using TraceBatch = void (*)(std::span<const SourcePhoton> photons, std::span<PhotonPath> paths);
constexpr TraceBatch kBatchTraces[] = {
    nullptr, nullptr, nullptr,
    [](std::span<const SourcePhoton> p, std::span<PhotonPath> out) { trace_prescription_batch(p, kPrescriptions[3], out); },
    [](std::span<const SourcePhoton> p, std::span<PhotonPath> out) { trace_prescription_batch(p, kPrescriptions[2], out); },
};
static_assert(std::size(kBatchTraces) == std::size(kCases));

// A whole run as the programs make it, to /dev/null: generate, trace (the
// designed programs' batches where they trace in batches), write through the
// path file's buffer, close.
void program_run_bench(benchmark::State& state) {
  const RunCase& run = kCases[state.range(0)];
  for (auto _ : state) {
    const auto photons = run.generate(kRunPhotons);
    auto file = open_path_file("/dev/null");
    write_path_header(*file);
    if (const TraceBatch batch = kBatchTraces[state.range(0)]) {
      benchmark::DoNotOptimize(trace_batches_to_path_file<kBatchLanes>(photons, *file, batch));
    } else {
      benchmark::DoNotOptimize(trace_to_path_file(photons, *file, run.trace));
    }
    close_path_file(*file);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRunPhotons));
  state.SetLabel(run.name);
}

// The same run as a straightforward implementation makes it: the same photons
// and trace, every row through an ofstream with precision 17.
void iostream_run_bench(benchmark::State& state) {
  const RunCase& run = kCases[state.range(0)];
  for (auto _ : state) {
    const auto photons = run.generate(kRunPhotons);
    std::ofstream out("/dev/null");
    out.precision(17);
    out << kPathHeader;
    for (const SourcePhoton& photon : photons) {
      PhotonPath path = run.trace(photon);
      path.wavelength_nm = photon.wavelength_nm;
      write_row_with_ostream(out, photon, path);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRunPhotons));
  state.SetLabel(run.name);
}

BENCHMARK(program_run_bench)->Name("whole_run/program")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(iostream_run_bench)->Name("whole_run/iostream")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace raylume::bench
