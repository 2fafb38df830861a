#pragma once
// The data copy behind CopyWholeFile, apart so that the benchmark choosing its chunk size can
// run it with others.

#include <cstdint>

// The copy goes in chunks, and each chunk is handed to the disk as soon as it is copied while
// the next one is copied; the one before it is waited for. The disk then works alongside the
// copy instead of all at once at the end, and no more than two chunks wait in memory, however
// large the game. bench/chunk_bench.sh measures the size: on the development machine (a virtual
// disk whose final flush dominates) 4 to 64 MiB, and one single chunk, all came within the
// noise of each other at 512 MB (medians 634 to 681 ms, quartiles some 150 ms apart); 16 MiB
// had the lowest median and bounds what waits in memory to 32 MiB.
inline constexpr std::uint64_t WriteBackChunkBytes = 16 << 20;

// Copies all of `from` into `to` (an empty file) and returns 0, or an errno. Shares blocks
// where the file system can clone; otherwise copies only the ranges holding data, so holes
// stay holes. The copy's data are not yet known to be on disk: the caller flushes `to`.
int CopyContents(int from, int to, std::uint64_t chunkBytes = WriteBackChunkBytes);
