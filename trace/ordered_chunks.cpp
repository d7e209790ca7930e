#include "trace/ordered_chunks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "model/stop_signals.h"

namespace raylume {
namespace {

// A chunk made and waiting for its turn to be written.
struct ReadyChunk {
  char* rows = nullptr;
  char* end = nullptr;
  StatusCounts counts;
  bool ready = false;
};

// What the threads share, under one mutex. The chunks taken and not yet
// written are consecutive and each holds a buffer, so there are never more
// of them than buffers: chunk k waits in slot k mod slots.
struct Shared {
  std::mutex mutex;
  std::condition_variable buffer_freed;  // wakes a worker
  std::condition_variable chunk_ready;   // wakes the writer
  std::vector<char*> free_buffers;
  std::vector<ReadyChunk> slots;
  std::uint64_t next_to_take = 0;
  std::uint64_t next_to_write = 0;
  bool abandoned = false;  // a write failed or a signal came: no more chunks
};

void abandon(Shared& shared) {
  {
    std::lock_guard lock(shared.mutex);
    shared.abandoned = true;
  }
  shared.buffer_freed.notify_all();
  shared.chunk_ready.notify_one();
}

void make_chunks(Shared& shared, std::uint64_t chunks, const ChunkFiller& fill) {
  for (;;) {
    char* rows = nullptr;
    std::uint64_t chunk = 0;
    {
      std::unique_lock lock(shared.mutex);
      shared.buffer_freed.wait(lock, [&] {
        return shared.abandoned || shared.next_to_take >= chunks || !shared.free_buffers.empty();
      });
      if (shared.abandoned || shared.next_to_take >= chunks) return;
      rows = shared.free_buffers.back();
      shared.free_buffers.pop_back();
      chunk = shared.next_to_take++;
    }
    if (stop_signal() != 0) {
      abandon(shared);
      return;
    }
    ReadyChunk made;
    made.rows = rows;
    made.end = fill(chunk, rows, made.counts);
    made.ready = true;
    bool its_turn = false;
    {
      std::lock_guard lock(shared.mutex);
      shared.slots[chunk % shared.slots.size()] = made;
      its_turn = chunk == shared.next_to_write;
    }
    if (its_turn) shared.chunk_ready.notify_one();
  }
}

void add_counts(StatusCounts& total, const StatusCounts& counts) {
  for (std::size_t code = 0; code < kStatusCount; ++code) total.by_status[code] += counts.by_status[code];
  total.unknown += counts.unknown;
}

// The next chunk in order, once it is made; nothing when the run was abandoned.
std::optional<ReadyChunk> wait_for_turn(Shared& shared) {
  std::unique_lock lock(shared.mutex);
  ReadyChunk& slot = shared.slots[shared.next_to_write % shared.slots.size()];
  // The signal handler cannot wake this wait; a worker notices the signal at
  // its next chunk and wakes it, and the timeout bounds the wait regardless.
  while (!slot.ready && !shared.abandoned && stop_signal() == 0) {
    shared.chunk_ready.wait_for(lock, std::chrono::milliseconds(100));
  }
  if (!slot.ready) return std::nullopt;
  ReadyChunk chunk = slot;
  slot.ready = false;
  return chunk;
}

// The calling thread alone, when no worker could be started.
TracedRun write_chunks_alone(std::uint64_t chunks, const ChunkFiller& fill, PathFile& file, char* rows,
                             const ChunksWritten& written) {
  TracedRun run;
  for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
    if (stop_signal() != 0) {
      run.end = RunEnd::stopped;
      return run;
    }
    StatusCounts counts;
    char* end = fill(chunk, rows, counts);
    if (!write_path_block(file, rows, static_cast<std::size_t>(end - rows))) {
      run.end = RunEnd::write_failed;
      return run;
    }
    add_counts(run.counts, counts);
    if (written) written(chunk + 1);
  }
  return run;
}

}  // namespace

std::uint64_t chunk_count(std::uint64_t rows) { return rows / kChunkRows + (rows % kChunkRows != 0 ? 1 : 0); }

std::optional<ChunkWorkspace> allocate_chunk_workspace(std::uint64_t chunks, std::uint64_t threads) {
  ChunkWorkspace workspace;
  workspace.threads = std::clamp<std::uint64_t>(std::min(threads, chunks), 1, kMostChunkThreads);
  const std::uint64_t wanted = std::min(2 * workspace.threads, std::max<std::uint64_t>(chunks, 1));
  try {
    workspace.buffers.reserve(static_cast<std::size_t>(wanted));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // Without exceptions: when memory is short, fewer buffers and threads do.
  while (workspace.buffers.size() < wanted) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kChunkBytes]);
    if (!buffer) break;
    workspace.buffers.push_back(std::move(buffer));
  }
  if (workspace.buffers.empty()) return std::nullopt;
  workspace.threads = std::min<std::uint64_t>(workspace.threads, workspace.buffers.size());
  return workspace;
}

TracedRun write_chunks_in_order(std::uint64_t chunks, const ChunkFiller& fill, PathFile& file,
                                ChunkWorkspace& workspace, const ChunksWritten& written) {
  Shared shared;
  std::vector<std::thread> workers;
  try {
    shared.slots.resize(workspace.buffers.size());
    for (const auto& buffer : workspace.buffers) shared.free_buffers.push_back(buffer.get());
    workers.reserve(static_cast<std::size_t>(workspace.threads));
  } catch (const std::bad_alloc&) {
    return write_chunks_alone(chunks, fill, file, workspace.buffers.front().get(), written);
  }
  {
    const StopSignalsHeld held;  // the workers start with the signals held back
    for (std::uint64_t w = 0; w < workspace.threads; ++w) {
      try {
        workers.emplace_back(make_chunks, std::ref(shared), chunks, std::cref(fill));
      } catch (const std::system_error&) {
        break;  // the system lets no more start: the others share the chunks
      }
    }
  }
  if (workers.empty()) return write_chunks_alone(chunks, fill, file, workspace.buffers.front().get(), written);

  TracedRun run;
  while (shared.next_to_write < chunks) {
    const auto chunk = wait_for_turn(shared);
    if (!chunk) break;
    if (stop_signal() != 0 || !write_path_block(file, chunk->rows, static_cast<std::size_t>(chunk->end - chunk->rows))) {
      break;
    }
    add_counts(run.counts, chunk->counts);
    {
      std::lock_guard lock(shared.mutex);
      ++shared.next_to_write;
      shared.free_buffers.push_back(chunk->rows);
    }
    shared.buffer_freed.notify_one();
    if (written) written(shared.next_to_write);
  }
  const bool complete = shared.next_to_write == chunks;
  if (!complete) abandon(shared);
  for (std::thread& worker : workers) worker.join();
  if (complete) return run;
  run.end = stop_signal() != 0 ? RunEnd::stopped : RunEnd::write_failed;
  return run;
}

}  // namespace raylume
