#include <benchmark/benchmark.h>

#include <fstream>
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_rows.h"
#include "model/sampling.h"
#include "model/units.h"
#include "trace/design_beam.h"
#include "trace/design_file.h"
#include "trace/design_trace.h"
#include "trace/design_trace_batch.h"
#include "trace/trace_run.h"

namespace raylume::bench {
namespace {

constexpr std::uint64_t kRunPhotons = 1000000;
constexpr std::uint64_t kTracePhotons = 10000;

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

// The trace alone, one photon at a time and kBatchLanes at a time as
// raylume_trace's chunks trace them: a built-in design's beam, on the axis
// and at 1 degree.
auto bench_beam(const Design& design, double field_deg) {
  return design_beam(kTracePhotons, {field_deg * kDegreesToRadians, 0.0, design.start_height_m, 400.0}, design);
}

std::vector<SourcePhoton> beam_photons(const Design& design, double field_deg) {
  const auto beam = bench_beam(design, field_deg);
  std::vector<SourcePhoton> photons;
  for (std::uint64_t i = 0; i < kTracePhotons; ++i) photons.push_back(design_beam_photon(*beam, i));
  return photons;
}

std::string field_label(const Design& design, std::int64_t field) {
  return design.name + (field == 0 ? ", on axis" : ", 1 degree");
}

void trace_design_photon_bench(benchmark::State& state) {
  const Design design = printed_design(static_cast<std::size_t>(state.range(0)));
  const auto photons = beam_photons(design, static_cast<double>(state.range(1)));
  for (auto _ : state) {
    for (const SourcePhoton& photon : photons) benchmark::DoNotOptimize(trace_design_photon(photon, design));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photons.size()));
  state.SetLabel(field_label(design, state.range(1)));
}
BENCHMARK(trace_design_photon_bench)->Name("trace_design_photon")->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

void trace_design_batch_bench(benchmark::State& state) {
  const Design design = printed_design(static_cast<std::size_t>(state.range(0)));
  const auto photons = beam_photons(design, static_cast<double>(state.range(1)));
  for (auto _ : state) {
    trace_in_batches(photons, [&design](std::span<const SourcePhoton> batch, std::span<PhotonPath> paths) {
      trace_design_batch(batch, design, paths);
    });
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photons.size()));
  state.SetLabel(field_label(design, state.range(1)));
}
BENCHMARK(trace_design_batch_bench)->Name("trace_design_batch")->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

// Formatting alone: the rows of a design's beam (traced beforehand), written
// one after another into one buffer as a thread's chunk holds them, each real
// formatted (0) or, as raylume_trace writes them, copied when it repeats a
// value of the row or the point before (1).
void format_design_rows_bench(benchmark::State& state) {
  const Design design = printed_design(static_cast<std::size_t>(state.range(0)));
  const auto beam = bench_beam(design, static_cast<double>(state.range(1)));
  std::vector<TracedPhoton> rows;
  for (std::uint64_t i = 0; i < kTracePhotons; ++i) rows.push_back(trace_beam_photon(*beam, design, i));
  const bool copies = state.range(2) == 1;
  std::vector<char> buffer(kChunkRows * kMaxRowBytes);
  for (auto _ : state) {
    for (std::size_t begin = 0; begin < rows.size(); begin += kChunkRows) {
      RowTexts texts;
      char* out = buffer.data();
      for (std::size_t i = begin; i < std::min(rows.size(), begin + kChunkRows); ++i) {
        const TracedPhoton& row = rows[i];
        out = copies ? format_path_row(out, row.photon, row.path, row.throughput, texts)
                     : format_path_row(out, row.photon, row.path, row.throughput);
      }
      benchmark::DoNotOptimize(out);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
  state.SetLabel(field_label(design, state.range(1)) + (copies ? ", repeats copied" : ", every real formatted"));
}
BENCHMARK(format_design_rows_bench)->Name("format_design_rows")->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}});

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
