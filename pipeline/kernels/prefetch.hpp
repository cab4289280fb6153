#pragma once

// The processor's stream prefetcher follows a run of memory only after its first misses, and
// in a picture smaller than the plane each column ends before the plane's does: a pass down
// the columns asks for the start of its next column while it works on this one. No standard
// header: the instruction-set files include this after their target pragma, so it is always
// inlined, never a function of its own that one instruction set's code could lend another.

namespace merovac {

// Cache lines asked for at the start of a column.
inline constexpr int PrefetchedLines = 8;

[[gnu::always_inline]] inline void prefetchColumnStart(const void* first) {
  const char* bytes = static_cast<const char*>(first);
  for (int line = 0; line < PrefetchedLines; ++line) __builtin_prefetch(bytes + 64 * line);
}

}  // namespace merovac
