#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/path_file.h"
#include "model/path_run.h"
#include "model/records.h"

namespace raylume {

// Rows are made in chunks of this many on several threads and written in
// chunk order, so that the file is the same bytes for every thread count.
inline constexpr std::size_t kChunkRows = 1024;

// Each chunk's rows are formatted into a buffer of this size (512 KiB).
inline constexpr std::size_t kChunkBytes = kChunkRows * kMaxRowBytes;

// Every thread keeps two buffers, so that it makes its next chunk while the
// last one waits for its turn; more threads than this bound could only add
// memory (two buffers each) without writing any faster.
inline constexpr std::uint64_t kMostChunkThreads = 64;

// The chunks that hold this many rows (the last may be short), without the
// overflow of rounding up near 2^64.
std::uint64_t chunk_count(std::uint64_t rows);

// The buffers a run needs, had before its file is opened, and the threads
// they keep busy: no more than the chunks, nor kMostChunkThreads, nor the
// buffers that memory allowed. Nothing when not even one buffer can be had.
struct ChunkWorkspace {
  std::vector<std::unique_ptr<char[]>> buffers;
  std::uint64_t threads = 1;
};
std::optional<ChunkWorkspace> allocate_chunk_workspace(std::uint64_t chunks, std::uint64_t threads);

// Formats chunk k's rows at `rows` (room for kChunkBytes), counts their
// statuses, and returns the end of what it wrote. Called on any thread, each
// chunk once; it must depend on nothing but k.
using ChunkFiller = std::function<char*(std::uint64_t chunk, char* rows, StatusCounts& counts)>;

// Makes every chunk on the workspace's threads and writes them to the file
// in order from the calling thread, which alone opens, writes and receives
// the stop signals (the workers hold them back), so that a signal also ends
// a write that waits on a full pipe. A worker takes the lowest chunk not yet
// taken whenever a buffer is free, and only the writer is woken when a
// chunk is ready, only a worker when a buffer is. A failed write or a stop
// signal stops every thread at its next chunk. When the system starts no
// worker, the calling thread makes the chunks itself. The counts are those
// of the chunks written.
// `written`, when given, is told after each chunk how many are in the file.
using ChunksWritten = std::function<void(std::uint64_t chunks)>;
TracedRun write_chunks_in_order(std::uint64_t chunks, const ChunkFiller& fill, PathFile& file,
                                ChunkWorkspace& workspace, const ChunksWritten& written = {});

}  // namespace raylume
