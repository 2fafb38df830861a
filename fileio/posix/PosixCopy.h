#pragma once
// The data copy behind TFile::CopyTo, apart so that the benchmark choosing its chunk size can
// run it with others.

#include <cstdint>

// The copy goes in chunks, and each chunk is handed to the disk as soon as it is copied while
// the next one is copied; the one before it is waited for. The disk then works alongside the
// copy instead of all at once at the end, and no more than two chunks wait in memory, however
// large the game: 32 MiB at most. bench/chunk_bench.sh chose the size (its figures are noted
// there).
inline constexpr std::uint64_t WriteBackChunkBytes = 16 << 20;

// Copies all of `from` into `to` (an empty file) and returns 0, or an errno. Shares blocks
// where the file system can clone; otherwise copies only the ranges holding data, so holes
// stay holes. The copy's data are not yet known to be on disk: the caller flushes `to`.
int CopyContents(int from, int to, std::uint64_t chunkBytes = WriteBackChunkBytes);
