#include <benchmark/benchmark.h>

#include <charconv>
#include <fstream>
#include <vector>

#include "bench/bench_rows.h"
#include "model/path_file.h"

namespace raylume::bench {
namespace {

void report(benchmark::State& state, std::size_t rows) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}

// The program's writer, into a real file stream on /dev/null.
void write_path_row_bench(benchmark::State& state) {
  const auto& rows = realistic_rows();
  auto file = open_path_file("/dev/null");
  for (auto _ : state) {
    for (const TracedRow& row : rows) write_path_row(*file, row.photon, row.path);
  }
  close_path_file(*file);
  report(state, rows.size());
}
BENCHMARK(write_path_row_bench)->Name("write_path_row");

// The straightforward way: an ofstream with precision 17 and operator<<.
void ostream_path_row_bench(benchmark::State& state) {
  const auto& rows = realistic_rows();
  std::ofstream out("/dev/null");
  out.precision(17);
  for (auto _ : state) {
    for (const TracedRow& row : rows) {
      const PhotonPath& p = row.path;
      out << p.photon_id << ',' << p.wavelength_nm << ',' << row.photon.emission_time_ns << ','
          << row.photon.source_weight << ',' << throughput(p.status) << ',' << status_word(p.status) << ','
          << static_cast<int>(p.point_count) << ',' << p.path_length_m;
      for (const Vec3& v : p.points) out << ',' << v.x << ',' << v.y << ',' << v.z;
      out << '\n';
    }
  }
  report(state, rows.size());
}
BENCHMARK(ostream_path_row_bench)->Name("ostream_path_row");

// The floor: the same seventeen reals through std::to_chars into memory, and
// nothing else.
void to_chars_floor_bench(benchmark::State& state) {
  const auto& rows = realistic_rows();
  std::vector<char> buffer(kMaxRowBytes);
  for (auto _ : state) {
    for (const TracedRow& row : rows) {
      char* out = buffer.data();
      const PhotonPath& p = row.path;
      for (const double value : {p.wavelength_nm, row.photon.emission_time_ns, row.photon.source_weight,
                                 throughput(p.status), p.path_length_m}) {
        out = std::to_chars(out, out + 32, value, std::chars_format::general, 17).ptr;
      }
      for (const Vec3& v : p.points) {
        for (const double value : {v.x, v.y, v.z}) {
          out = std::to_chars(out, out + 32, value, std::chars_format::general, 17).ptr;
        }
      }
      benchmark::DoNotOptimize(out);
    }
    benchmark::ClobberMemory();
  }
  report(state, rows.size());
}
BENCHMARK(to_chars_floor_bench)->Name("to_chars_floor");

}  // namespace
}  // namespace raylume::bench
