// A segmented primary against the monolithic sphere it replaces: whole
// raylume_trace runs of 10^6 photons on one thread to /dev/null (photons
// made, traced, formatted and written in order), through a 12 m sphere of
// focal length 16 m, and through a 12 m dish of 342 hexagonal facets of
// 0.6 m on the sphere-based layout, perfect and with every error on (the
// roughness draws two blocks of random numbers for every photon).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "trace/design_beam.h"
#include "trace/design_file.h"
#include "trace/design_trace.h"
#include "trace/trace_run.h"

namespace raylume::bench {
namespace {

constexpr std::uint64_t kRunPhotons = 1000000;

const std::string kAnnulus =
    "[primary]\nouter_radius_m = 6.25\ninner_radius_m = 0.6\nvertex_z_m = 0.0\n";
const std::string kFocalPlane = "[focal_plane]\nz_m = 16.0\nradius_m = 1.0\n";
const std::string kFacets =
    "[primary.facets]\ndish = \"sphere\"\ndish_radius_m = 16.0\nfocal_length_m = 16.0\nshape = \"hexagon\"\n"
    "size_m = 0.6\ngap_m = 0.01\n";
const std::string kErrors =
    "[primary.facet_errors]\nseed = 1\ntilt_sigma_deg = 0.01\nfocal_length_sigma_fraction = 0.01\n"
    "position_sigma_m = 0.005\nroughness_sigma_deg = 0.005\nroughness_wide_sigma_deg = 0.05\n"
    "roughness_wide_fraction = 0.05\n";

struct Case {
  const char* label;
  std::string text;
};

const Case kCases[] = {
    {"monolithic sphere", "name = \"sphere\"\n" + kAnnulus + "sphere_radius_m = 32.0\n" + kFocalPlane},
    {"342 facets, perfect", "name = \"facets\"\n" + kAnnulus + kFacets + kFocalPlane},
    {"342 facets, every error", "name = \"facets\"\n" + kAnnulus + kFacets + kErrors + kFocalPlane},
};

void dish_run_bench(benchmark::State& state) {
  const Case& c = kCases[static_cast<std::size_t>(state.range(0))];
  const Design design = std::get<Design>(read_design_text(c.text, "bench.toml"));
  for (auto _ : state) {
    const auto beam = design_beam(kRunPhotons, {0.0, 0.0, design.start_height_m, 400.0}, design);
    auto workspace = allocate_chunk_workspace(chunk_count(kRunPhotons), 1);
    auto file = open_path_file("/dev/null");
    write_path_header(*file);
    benchmark::DoNotOptimize(trace_beam(*beam, design, *file, *workspace));
    close_path_file(*file);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kRunPhotons));
  state.SetLabel(c.label);
}
// Process CPU time, every thread's: on a shared machine the wall time of a
// run is mostly how long it waited for a core.
BENCHMARK(dish_run_bench)->Name("dish_run")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The trace alone, photon by photon on the calling thread: what the dish
// adds to each photon's path.
void dish_trace_bench(benchmark::State& state) {
  const Case& c = kCases[static_cast<std::size_t>(state.range(0))];
  const Design design = std::get<Design>(read_design_text(c.text, "bench.toml"));
  constexpr std::uint64_t kPhotons = 10000;
  const auto beam = design_beam(kPhotons, {0.0, 0.0, design.start_height_m, 400.0}, design);
  std::vector<SourcePhoton> photons;
  for (std::uint64_t i = 0; i < kPhotons; ++i) photons.push_back(design_beam_photon(*beam, i));
  for (auto _ : state) {
    for (const SourcePhoton& photon : photons) benchmark::DoNotOptimize(trace_design_photon(photon, design));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPhotons));
  state.SetLabel(c.label);
}
BENCHMARK(dish_trace_bench)->Name("dish_trace")->DenseRange(0, 2);

}  // namespace
}  // namespace raylume::bench
