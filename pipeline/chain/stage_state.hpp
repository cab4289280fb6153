#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <string>

namespace merovac {

// Cells per dimension of every plane; valid indices 0..1600. Pictures are at most
// 1600 pixels each way, so the steps never touch index 1600.
inline constexpr int PlaneSize = 1601;
inline constexpr std::size_t PlaneCells = std::size_t{PlaneSize} * PlaneSize;

// PlaneSize x PlaneSize cells indexed [x][y] (x the column from the left, y the row from
// the top), stored column by column: cell (x, y) is element x * PlaneSize + y, so the
// cells of one column are adjacent. Allocated once, zero from the start; memory the system
// hands out as zero pages, so a plane costs nothing until it is written.
//
// The plane keeps the extent its cells may have been written in (columns 0..x-1, rows
// 0..y-1, every cell beyond it 0), so that zeroing touches only the cells a later reader
// could find non-zero. Writers through data() or operator() widen it as they must;
// windowCells() is for a step that writes only inside the picture it last zeroed for.
template <typename Cell>
class Plane {
 public:
  Plane() : cells_(static_cast<Cell*>(std::calloc(PlaneCells, sizeof(Cell)))) {
    static_assert(std::is_trivial_v<Cell>, "all bytes 0 must be the cell's 0");
    if (!cells_) throw std::bad_alloc();
  }

  Cell& operator()(int x, int y) {
    ++anywhereWrites_;
    extentColumns_ = std::max(extentColumns_, x + 1);
    extentRows_ = std::max(extentRows_, y + 1);
    return cells_[index(x, y)];
  }
  Cell operator()(int x, int y) const { return cells_[index(x, y)]; }
  // For a writer that may write any cell.
  Cell* data() {
    ++anywhereWrites_;
    extentColumns_ = extentRows_ = PlaneSize;
    return cells_.get();
  }
  const Cell* data() const { return cells_.get(); }
  // For a step that writes only inside the W x H picture of its last zero() or zeroOutside().
  Cell* windowCells() { return cells_.get(); }
  // How many times data() or operator() gave a cell to write: what a step found out about
  // the cells it wrote holds while this stays the same.
  std::uint64_t anywhereWrites() const { return anywhereWrites_; }

  // Every cell 0; then the plane may be written inside a W x H picture through windowCells().
  void zero(int W = PlaneSize, int H = PlaneSize) {
    zeroColumns(0, extentColumns_, 0, extentRows_);
    setExtent(W, H);
  }
  // zero(W, H) for a caller that knows every cell that may be non-zero is among `cells`
  // (indices as index() gives them).
  void zeroCells(std::span<const std::size_t> cells, int W, int H) {
    for (const std::size_t i : cells) cells_[i] = Cell{};
    setExtent(W, H);
  }
  // Zeroes every cell outside columns xFirst..xLast, rows yFirst..yLast, for a caller that
  // then writes that whole window, which lies inside a W x H picture, through windowCells():
  // zero() without the window's memory traffic.
  void zeroOutside(int xFirst, int xLast, int yFirst, int yLast, int W, int H) {
    if (xFirst > xLast || yFirst > yLast) return zero(W, H);
    const int columns = std::max(extentColumns_, std::min(W, PlaneSize));
    const int rows = std::max(extentRows_, std::min(H, PlaneSize));
    if (rows == PlaneSize) {
      // The cells below the window in one column and above it in the next are adjacent.
      Cell* cells = cells_.get();
      std::fill(cells, cells + index(xFirst, yFirst), Cell{});
      for (int x = xFirst; x < xLast; ++x)
        zeroRun(cells + index(x, yLast + 1), index(x + 1, yFirst) - index(x, yLast + 1));
      std::fill(cells + index(xLast, yLast + 1), cells + index(columns, 0), Cell{});
    } else {
      zeroColumns(0, xFirst, 0, rows);
      zeroColumns(xFirst, xLast + 1, 0, yFirst);
      zeroColumns(xFirst, xLast + 1, yLast + 1, rows);
      zeroColumns(xLast + 1, columns, 0, rows);
    }
    setExtent(W, H);
  }

  static std::size_t index(int x, int y) { return std::size_t(x) * PlaneSize + std::size_t(y); }

 private:
  struct Free {
    void operator()(Cell* cells) const { std::free(cells); }
  };

  // Rows yBegin..yEnd-1 of columns xBegin..xEnd-1.
  void zeroColumns(int xBegin, int xEnd, int yBegin, int yEnd) {
    if (yBegin >= yEnd) return;
    for (int x = xBegin; x < xEnd; ++x) zeroRun(cells_.get() + index(x, yBegin), std::size_t(yEnd - yBegin));
  }
  // The few cells above and below a window in each column are stored one by one: a call of
  // memset for each such run costs a third more than the stores (measured).
  static void zeroRun(Cell* cells, std::size_t count) {
    switch (count) {
      case 8: cells[7] = Cell{}; [[fallthrough]];
      case 7: cells[6] = Cell{}; [[fallthrough]];
      case 6: cells[5] = Cell{}; [[fallthrough]];
      case 5: cells[4] = Cell{}; [[fallthrough]];
      case 4: cells[3] = Cell{}; [[fallthrough]];
      case 3: cells[2] = Cell{}; [[fallthrough]];
      case 2: cells[1] = Cell{}; [[fallthrough]];
      case 1: cells[0] = Cell{}; [[fallthrough]];
      case 0: return;
      default: std::fill(cells, cells + count, Cell{});
    }
  }
  void setExtent(int W, int H) {
    extentColumns_ = std::clamp(W, 0, PlaneSize);
    extentRows_ = std::clamp(H, 0, PlaneSize);
  }

  std::unique_ptr<Cell[], Free> cells_;
  int extentColumns_ = 0;
  int extentRows_ = 0;
  std::uint64_t anywhereWrites_ = 0;
};

using TStagePlane = Plane<float>;
using TMarkPlane = Plane<std::uint8_t>;

struct TStageSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool operator==(const TStageSize&) const = default;
};

// The stages, also the entries of the stage selector.
enum Stage : int { StageLPF1 = 0, StageGrad = 1, StageLPF2 = 2, StagePrah = 3, StageMNC = 4 };
inline constexpr int StageCount = 5;

inline constexpr float CodeUpper = 260.0f;
inline constexpr float CodeLower = 270.0f;

// The state the steps share for the whole run. A stage has a result exactly when its
// path is not empty.
struct PipelineState {
  TStagePlane Data_LPF1;
  TStagePlane Data_Grad;
  TStagePlane Data_LPF2;
  TStagePlane Data_Prah;
  TMarkPlane Data_Marks;

  std::string File_LPF1;
  std::string File_Grad;
  std::string File_LPF2;
  std::string File_Prah;
  std::string File_MNC;
  std::array<TStageSize, StageCount> StageSize{};

  std::string CurrentFile;
  bool BatchMode = false;
  bool StepFailed = false;

  std::string& stagePath(int stage);
  const std::string& stagePath(int stage) const;
  // The plane a stage renders from; stage 4 has none (it draws Data_Marks over its file).
  TStagePlane& stagePlane(int stage);
  const TStagePlane& stagePlane(int stage) const;

  // Start-up: the six texts emptied in order, then both flags cleared. Planes are untouched.
  void reset();
};

}  // namespace merovac
