#include "chain/stage_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace merovac {
namespace {

// Zeroing around a window leaves exactly the window's cells, whatever its place: at the
// plane's first and last cells, one column or row wide, or empty.
TEST(Plane, ZeroOutsideAWindowClearsEveryOtherCell) {
  struct Window {
    int xFirst, xLast, yFirst, yLast;
  };
  const Window windows[] = {
      {4, 95, 4, 95}, {0, 0, 0, 1600}, {1600, 1600, 0, 0}, {3, 1590, 7, 7}, {0, 1600, 0, 1600},
      {5, 4, 0, 10}};
  Plane<std::uint8_t> plane;
  for (const Window& w : windows) {
    SCOPED_TRACE(::testing::Message() << w.xFirst << ".." << w.xLast << " x " << w.yFirst
                                      << ".." << w.yLast);
    std::fill_n(plane.data(), PlaneCells, std::uint8_t{1});
    plane.zeroOutside(w.xFirst, w.xLast, w.yFirst, w.yLast);
    for (int x = 0; x < PlaneSize; ++x)
      for (int y = 0; y < PlaneSize; ++y) {
        const bool inside = x >= w.xFirst && x <= w.xLast && y >= w.yFirst && y <= w.yLast;
        ASSERT_EQ(plane(x, y), inside ? 1 : 0) << x << ", " << y;
      }
  }
}

}  // namespace
}  // namespace merovac
