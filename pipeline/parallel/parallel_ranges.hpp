#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace merovac {

// The threads that share the independent columns (or rows) of a loop: the filters, the
// rendering, the loader's rows and the edge lines' bands. They are started once and kept for
// the whole run; one loop at a time uses them, a loop started meanwhile on another thread runs
// all its parts itself.

// The number of threads a loop splits its indices across; 0 restores the default: the
// processor's hardware threads, at most 4 (beyond that the planes' memory traffic gains
// nothing).
void setFilterThreads(int count);
int filterThreads();

// The least work worth a thread of its own, in cells, for a loop whose cell costs little
// more than its memory traffic.
inline constexpr std::int64_t PassCellsPerThread = 1 << 18;

// The threads for `columns` indices of `rows` cells each, in ranges of whole granules: as
// many of filterThreads() as `cellsPerThread` cells each make worthwhile, at least one.
int threadsFor(int columns, int rows, int granule, std::int64_t cellsPerThread);

// Runs work(thread, begin, end) for thread = 0..threads-1 on contiguous ranges [begin, end)
// of first..last, ascending with the thread and cut at multiples of `granule` indices;
// returns when all are done. work must not throw.
void splitColumns(int first, int last, int granule, int threads,
                  const std::function<void(int thread, int begin, int end)>& work);

// Runs work(part, begin, end) on contiguous ranges [begin, end) that cover first..last once,
// in parts 0..min(filterThreads(), maxParts)-1 whose ranges ascend with the part, on as many
// of the threads as `cellsEach` cells per index make worthwhile; returns when all are done.
// For loops whose indices (columns, rows) are independent of each other; work must not
// throw.
void parallelRanges(int first, int last, int cellsEach,
                    const std::function<void(int part, int begin, int end)>& work,
                    int maxParts = std::numeric_limits<int>::max());

}  // namespace merovac
