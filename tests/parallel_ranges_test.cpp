#include "parallel/parallel_ranges.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace merovac {
namespace {

// The loops outside the filters rely on the split: every index once, the ranges ascending
// with the part, the parts within filterThreads() and maxParts; a range too small for a split
// stays whole.
TEST(ParallelRanges, CoverEachIndexOnceInAscendingPartsOfTheFilterThreads) {
  struct Case {
    int first, last, cellsEach, threads, maxParts, parts;
  };
  constexpr int Any = std::numeric_limits<int>::max();
  const Case cases[] = {{4, 1595, 1600, 3, Any, 3}, {0, 99, 16 * 1600, 3, Any, 3},
                        {0, 6, 1 << 20, 3, Any, 3}, {4, 1595, 1600, 1, Any, 1},
                        {4, 1595, 1600, 3, 2, 2},   {4, 95, 100, 3, Any, 1},
                        {5, 4, 1 << 20, 3, Any, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << ".." << c.last << " on " << c.threads);
    setFilterThreads(c.threads);
    std::vector<std::vector<int>> covered(std::size_t(c.threads));
    parallelRanges(
        c.first, c.last, c.cellsEach,
        [&](int part, int begin, int end) {
          for (int i = begin; i < end; ++i) covered.at(std::size_t(part)).push_back(i);
        },
        c.maxParts);
    std::vector<int> all;
    int parts = 0;
    for (const std::vector<int>& part : covered) {
      parts += !part.empty();
      all.insert(all.end(), part.begin(), part.end());
    }
    std::vector<int> expected;
    for (int i = c.first; i <= c.last; ++i) expected.push_back(i);
    EXPECT_EQ(all, expected);
    EXPECT_EQ(parts, c.parts);
  }
  setFilterThreads(0);
}

}  // namespace
}  // namespace merovac
