#include "chain/stage_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace merovac {
namespace {

// Zeroing around a window leaves exactly the window's cells, whatever its place: at the
// plane's first and last cells, one column or row wide, or empty; and whatever the pictures
// before it wrote, through the writers that may write anywhere or through windowCells()
// inside their own window (and the columns and rows beyond it that they may write), larger
// or smaller than this one, or the same.
TEST(Plane, ZeroOutsideAWindowClearsEveryOtherCell) {
  struct Window {
    int xFirst, xLast, yFirst, yLast, W, H;
    bool anywhere;  // the cells were written through data(), else inside the window only
    int beyond = 0;
  };
  const Window windows[] = {
      {4, 95, 4, 95, 100, 100, true},       {0, 0, 0, 1600, 1601, 1601, true},
      {1600, 1600, 0, 0, 1601, 1601, true}, {3, 1590, 7, 7, 1600, 1600, true},
      {0, 1600, 0, 1600, 1601, 1601, true}, {5, 4, 0, 10, 100, 100, true},
      {4, 1595, 4, 1595, 1600, 1600, false}, {4, 1595, 4, 1195, 1600, 1200, false},
      {4, 1595, 4, 1195, 1600, 1200, false}, {4, 1594, 4, 1194, 1600, 1200, false, 1},
      {4, 1594, 4, 1194, 1600, 1200, false, 1}, {4, 795, 4, 595, 800, 600, false},
      {4, 1275, 4, 1019, 1280, 1024, false}, {4, 1594, 4, 1194, 1600, 1200, false},
      {4, 95, 4, 95, 100, 100, false},       {1, 1599, 2, 1598, 1601, 1600, false, 1},
      {4, 95, 4, 95, 100, 100, false}};
  Plane<std::uint8_t> plane;
  const Plane<std::uint8_t>& cells = plane;
  int writtenX0 = 0, writtenX1 = 0, writtenY0 = 0, writtenY1 = 0;  // what the last step wrote
  for (const Window& w : windows) {
    SCOPED_TRACE(::testing::Message() << w.xFirst << ".." << w.xLast << " x " << w.yFirst
                                      << ".." << w.yLast << " in " << w.W << " x " << w.H);
    if (w.anywhere) std::fill_n(plane.data(), PlaneCells, std::uint8_t{1});
    plane.zeroOutside(w.xFirst, w.xLast, w.yFirst, w.yLast, w.W, w.H, w.beyond);
    for (int x = 0; x < PlaneSize; ++x)
      for (int y = 0; y < PlaneSize; ++y) {
        const bool inside = x >= w.xFirst && x <= w.xLast && y >= w.yFirst && y <= w.yLast;
        const bool written =
            w.anywhere || (x >= writtenX0 && x < writtenX1 && y >= writtenY0 && y < writtenY1);
        ASSERT_EQ(cells(x, y), inside && written ? 1 : 0) << x << ", " << y;
      }
    // The step's own writing: its window and what lies beyond it, for the next window to
    // clear.
    writtenX0 = w.xFirst;
    writtenY0 = w.yFirst;
    writtenX1 = std::min(w.xLast + 1 + w.beyond, w.W);
    writtenY1 = std::min(w.yLast + 1 + w.beyond, w.H);
    for (int x = writtenX0; x < writtenX1; ++x)
      std::fill(plane.windowCells() + Plane<std::uint8_t>::index(x, writtenY0),
                plane.windowCells() + Plane<std::uint8_t>::index(x, writtenY1), std::uint8_t{1});
  }
}

// zero() clears what a cell-by-cell writer left anywhere, and a plane is 0 from the start.
TEST(Plane, ZeroClearsCellsWrittenOneByOne) {
  Plane<std::uint8_t> plane;
  const Plane<std::uint8_t>& cells = plane;
  EXPECT_EQ(std::count(cells.data(), cells.data() + PlaneCells, 0), std::ptrdiff_t(PlaneCells));
  plane(1600, 3) = 1;
  plane(2, 1600) = 1;
  plane.zero(100, 100);
  EXPECT_EQ(std::count(cells.data(), cells.data() + PlaneCells, 0), std::ptrdiff_t(PlaneCells));
}

}  // namespace
}  // namespace merovac
