#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace merovac {

// Cells per dimension of every plane; valid indices 0..1600. Pictures are at most
// 1600 pixels each way, so the steps never touch index 1600.
inline constexpr int PlaneSize = 1601;
inline constexpr std::size_t PlaneCells = std::size_t{PlaneSize} * PlaneSize;

// PlaneSize x PlaneSize cells indexed [x][y] (x the column from the left, y the row from
// the top), stored column by column: cell (x, y) is element x * PlaneSize + y, so the
// cells of one column are adjacent. Allocated once, zero from the start.
template <typename Cell>
class Plane {
 public:
  Plane() : cells_(std::make_unique<Cell[]>(PlaneCells)) {}

  Cell& operator()(int x, int y) { return cells_[index(x, y)]; }
  Cell operator()(int x, int y) const { return cells_[index(x, y)]; }
  Cell* data() { return cells_.get(); }
  const Cell* data() const { return cells_.get(); }
  void zero() { std::fill_n(cells_.get(), PlaneCells, Cell{}); }
  // Zeroes every cell outside columns xFirst..xLast, rows yFirst..yLast, for a caller that
  // then writes that whole window: zero() without the window's memory traffic.
  void zeroOutside(int xFirst, int xLast, int yFirst, int yLast) {
    if (xFirst > xLast || yFirst > yLast) return zero();
    // The cells below the window in one column and above it in the next are adjacent.
    Cell* cells = cells_.get();
    std::fill(cells, cells + index(xFirst, yFirst), Cell{});
    for (int x = xFirst; x < xLast; ++x)
      std::fill(cells + index(x, yLast + 1), cells + index(x + 1, yFirst), Cell{});
    std::fill(cells + index(xLast, yLast + 1), cells + PlaneCells, Cell{});
  }

  static std::size_t index(int x, int y) { return std::size_t(x) * PlaneSize + std::size_t(y); }

 private:
  std::unique_ptr<Cell[]> cells_;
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
