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
// The plane keeps the box its cells may have been written in (every cell outside it 0), so
// that zeroing touches only the cells a later reader could find non-zero: after a step that
// wrote its window, the next picture of the same size zeroes nothing. Writers through data()
// or operator() widen it as they must; windowCells() is for a step that writes only inside
// the picture of its last zero() or the window of its last zeroOutside().
template <typename Cell>
class Plane {
 public:
  Plane() : cells_(static_cast<Cell*>(std::calloc(PlaneCells, sizeof(Cell)))) {
    static_assert(std::is_trivial_v<Cell>, "all bytes 0 must be the cell's 0");
    if (!cells_) throw std::bad_alloc();
  }

  Cell& operator()(int x, int y) {
    ++anywhereWrites_;
    if (box_.empty())
      box_ = {x, x + 1, y, y + 1};
    else
      box_ = {std::min(box_.x0, x), std::max(box_.x1, x + 1), std::min(box_.y0, y),
              std::max(box_.y1, y + 1)};
    return cells_[index(x, y)];
  }
  Cell operator()(int x, int y) const { return cells_[index(x, y)]; }
  // For a writer that may write any cell.
  Cell* data() {
    ++anywhereWrites_;
    box_ = {0, PlaneSize, 0, PlaneSize};
    return cells_.get();
  }
  const Cell* data() const { return cells_.get(); }
  // For a step that writes only inside the W x H picture of its last zero() or the window
  // of its last zeroOutside().
  Cell* windowCells() { return cells_.get(); }
  // How many times data() or operator() gave a cell to write: what a step found out about
  // the cells it wrote holds while this stays the same.
  std::uint64_t anywhereWrites() const { return anywhereWrites_; }

  // Every cell 0; then the plane may be written inside a W x H picture through windowCells().
  void zero(int W = PlaneSize, int H = PlaneSize) {
    zeroColumns(box_.x0, box_.x1, box_.y0, box_.y1);
    box_ = picture(W, H);
  }
  // zero(W, H) for a caller that knows every cell that may be non-zero is among `cells`
  // (indices as index() gives them).
  void zeroCells(std::span<const std::size_t> cells, int W, int H) {
    for (const std::size_t i : cells) cells_[i] = Cell{};
    box_ = picture(W, H);
  }
  // Zeroes every cell outside columns xFirst..xLast, rows yFirst..yLast, for a caller that
  // then writes that whole window, which lies inside a W x H picture, through windowCells(),
  // and may write `beyond` more columns right of it and rows below it inside the picture:
  // zero() without the window's memory traffic.
  void zeroOutside(int xFirst, int xLast, int yFirst, int yLast, int W, int H, int beyond = 0) {
    if (xFirst > xLast || yFirst > yLast) return zero(W, H);
    const Box& b = box_;
    zeroColumns(b.x0, std::min(b.x1, xFirst), b.y0, b.y1);
    zeroColumns(std::max(b.x0, xFirst), std::min(b.x1, xLast + 1), b.y0, std::min(b.y1, yFirst));
    zeroColumns(std::max(b.x0, xFirst), std::min(b.x1, xLast + 1), std::max(b.y0, yLast + 1),
                b.y1);
    zeroColumns(std::max(b.x0, xLast + 1), b.x1, b.y0, b.y1);
    const Box inPicture = picture(W, H);
    box_ = {xFirst, std::min(xLast + 1 + beyond, inPicture.x1), yFirst,
            std::min(yLast + 1 + beyond, inPicture.y1)};
  }

  static std::size_t index(int x, int y) { return std::size_t(x) * PlaneSize + std::size_t(y); }

 private:
  struct Free {
    void operator()(Cell* cells) const { std::free(cells); }
  };

  // Columns x0..x1-1, rows y0..y1-1.
  struct Box {
    int x0, x1, y0, y1;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
  };
  static Box picture(int W, int H) {
    return {0, std::clamp(W, 0, PlaneSize), 0, std::clamp(H, 0, PlaneSize)};
  }

  // Rows yBegin..yEnd-1 of columns xBegin..xEnd-1.
  void zeroColumns(int xBegin, int xEnd, int yBegin, int yEnd) {
    if (yBegin >= yEnd) return;
    if (yBegin == 0 && yEnd == PlaneSize) {
      // Whole columns are adjacent.
      if (xBegin < xEnd)
        std::fill(cells_.get() + index(xBegin, 0), cells_.get() + index(xEnd, 0), Cell{});
      return;
    }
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

  std::unique_ptr<Cell[], Free> cells_;
  Box box_{0, 0, 0, 0};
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
