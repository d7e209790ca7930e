/*
 * Compares ways of turning a traced photon's path into one text row. The ways are the program's
 * writer into a file on /dev/null, an ofstream at precision 17, the program's formatter into
 * memory, a row built by hand with std::to_chars, and a floor that formats only the reals. Every
 * benchmark loops over the same realistic_rows and reports through report, so results compare row
 * for row.
 */
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <vector>

#include "bench/bench_rows.h"
#include "model/path_file.h"

namespace raylume::bench {
namespace {

// Counts rows rather than iterations, so one pass over N rows reports N items.
void report(benchmark::State& state, std::size_t rows) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows));
}

// The program's writer, into a real file stream on /dev/null.
void write_path_row_bench(benchmark::State& state) {
  const auto& rows = realistic_rows();
  // The file is opened before the timed loop and closed after it, so opening and the final close
  // fall outside the timing.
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
    for (const TracedRow& row : rows) write_row_with_ostream(out, row.photon, row.path);
  }
  report(state, rows.size());
}
BENCHMARK(ostream_path_row_bench)->Name("ostream_path_row");

// The whole row formatted into memory by the program's writer ...
void format_path_row_bench(benchmark::State& state) {
  const auto& rows = realistic_rows();
  // Every row is formatted from the start of the same buffer, so only one row is held in memory at
  // a time.
  std::vector<char> buffer(kMaxRowBytes);
  for (auto _ : state) {
    for (const TracedRow& row : rows) benchmark::DoNotOptimize(format_path_row(buffer.data(), row.photon, row.path));
    // Makes the buffer's contents count as read, so the compiler cannot drop formatting whose
    // output is never used.
    benchmark::ClobberMemory();
  }
  report(state, rows.size());
}
BENCHMARK(format_path_row_bench)->Name("format_path_row");

// ... and the same row with every real through std::to_chars at precision 17,
// as the program wrote it before it had a writer of its own.
char* to_chars_real(char* out, double value) {
  // General format with 17 significant digits in at most 32 characters, then a comma. The returned
  // pointer sits just past the comma, so calls chain.
  out = std::to_chars(out, out + 32, value, std::chars_format::general, 17).ptr;
  *out = ',';
  return out + 1;
}

void to_chars_path_row_bench(benchmark::State& state) {
  const auto& rows = realistic_rows();
  std::vector<char> buffer(kMaxRowBytes);
  for (auto _ : state) {
    for (const TracedRow& row : rows) {
      const PhotonPath& p = row.path;
      char* out = std::to_chars(buffer.data(), buffer.data() + 20, p.photon_id).ptr;
      *out++ = ',';
      out = to_chars_real(out, p.wavelength_nm);
      out = to_chars_real(out, row.photon.emission_time_ns);
      out = to_chars_real(out, row.photon.source_weight);
      out = to_chars_real(out, throughput(p.status));
      const std::string_view word = status_word(p.status);
      std::memcpy(out, word.data(), word.size());
      out += word.size();
      *out++ = ',';
      out = std::to_chars(out, out + 3, p.point_count).ptr;
      *out++ = ',';
      out = to_chars_real(out, p.path_length_m);
      for (const Vec3& v : p.points) {
        out = to_chars_real(out, v.x);
        out = to_chars_real(out, v.y);
        out = to_chars_real(out, v.z);
      }
      // Every real is followed by a comma, so the row's last comma is overwritten with the
      // newline. For example, "...,1.5," becomes "...,1.5\n"; with no points the last real is the
      // path length.
      out[-1] = '\n';
      benchmark::DoNotOptimize(out);
    }
    benchmark::ClobberMemory();
  }
  report(state, rows.size());
}
BENCHMARK(to_chars_path_row_bench)->Name("to_chars_path_row");

// The floor: the same seventeen reals through std::to_chars into memory, and
// nothing else.
void to_chars_floor_bench(benchmark::State& state) {
  const auto& rows = realistic_rows();
  std::vector<char> buffer(kMaxRowBytes);
  for (auto _ : state) {
    for (const TracedRow& row : rows) {
      char* out = buffer.data();
      const PhotonPath& p = row.path;
      // No separators, status word or integers are written, only the five row reals and then three
      // per point, so this measures the cost of std::to_chars alone.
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
