// The edge lines' least squares and the collection of the bands' points it fits.

#include "chain/fit_line.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "chain/stage_state.hpp"
#include "kernels/checked_float.hpp"
#include "kernels/prefetch.hpp"
#include "kernels/render_cells.hpp"
#include "parallel/parallel_ranges.hpp"

namespace merovac {

std::optional<FittedLine> FitLine(std::span<const std::int32_t> xs, std::span<const std::int32_t> ys) {
  double Sx = 0.0, Sy = 0.0, Sxx = 0.0, Sxy = 0.0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const std::int64_t x = xs[i];
    const std::int64_t y = ys[i];
    Sx += double(x);
    Sy += double(y);
    Sxx += double(x * x);
    Sxy += double(x * y);
  }
  const double N = double(xs.size());
  const double denominator = (N * Sxx) - (Sx * Sx);
  if (denominator == 0.0) return std::nullopt;
  FittedLine line;
  line.a = checkedToFloat(checkedDiv((N * Sxy) - (Sx * Sy), denominator));
  line.b = checkedToFloat(checkedDiv(Sy - double(line.a) * Sx, N));
  return line;
}

namespace {

// The cells of rows y..end-1 of column x holding CodeUpper (to `upper`, unless null) or
// CodeLower (to `lower`, unless null), in row order.
void collectRows(const float* column, int x, int y, int end, BandPoints* upper,
                 BandPoints* lower) {
  const auto collect = [&](int end) {
    for (; y < end; ++y) {
      BandPoints* band = column[y] == CodeUpper   ? upper
                         : column[y] == CodeLower ? lower
                                                  : nullptr;
      if (band == nullptr) continue;
      band->xs.push_back(x);
      band->ys.push_back(y);
    }
  };
  if (const render_cells::VectorLoops* vector = render_cells::vectorLoops()) {
    while ((y = vector->skipUncodedCells(column, y, end)) + 4 <= end) collect(y + 4);
  }
  collect(end);
}

// The coded cells of columns xBegin..xEnd-1, column by column, appended to the bands. With
// the bands' rows, each band's own rows of a column are read for its code alone: a column's
// cells between the bands are not read.
void collectColumns(const float* prah, int H, int xBegin, int xEnd, BandPoints& upper,
                    BandPoints& lower, const BandRows* codedRows) {
  for (int x = xBegin; x < xEnd; ++x) {
    const float* column = prah + TStagePlane::index(x, 0);
    if (codedRows == nullptr) {
      prefetchColumnStart(column + PlaneSize);
      collectRows(column, x, 0, H, &upper, &lower);
      continue;
    }
    const auto [upperFirst, upperLast] = codedRows->upper[std::size_t(x)];
    const auto [lowerFirst, lowerLast] = codedRows->lower[std::size_t(x)];
    collectRows(column, x, upperFirst, std::max(upperFirst, upperLast + 1), &upper, nullptr);
    collectRows(column, x, lowerFirst, std::max(lowerFirst, lowerLast + 1), nullptr, &lower);
  }
}

void append(BandPoints& band, const BandPoints& more) {
  band.xs.insert(band.xs.end(), more.xs.begin(), more.xs.end());
  band.ys.insert(band.ys.end(), more.ys.begin(), more.ys.end());
}

}  // namespace

// Each thread collects its range of columns into lists of its own; the lists joined in column
// order are the points in the order of one pass, so the sums of FitLine do not change.
void collectBands(const float* prah, int W, int H, BandPoints& upper, BandPoints& lower,
                  const BandRows* codedRows) {
  for (BandPoints* band : {&upper, &lower}) {
    band->xs.clear();
    band->ys.clear();
  }
  // The bands' own rows are a few cells a column: not worth a second thread (measured).
  const int parts = codedRows != nullptr ? 1 : filterThreads();
  std::vector<std::array<BandPoints, 2>> later(std::size_t(parts - 1));
  parallelRanges(
      0, W - 1, H,
      [&](int part, int xBegin, int xEnd) {
        if (part == 0)
          collectColumns(prah, H, xBegin, xEnd, upper, lower, codedRows);
        else
          collectColumns(prah, H, xBegin, xEnd, later[part - 1][0], later[part - 1][1],
                         codedRows);
      },
      parts);
  for (const auto& [moreUpper, moreLower] : later) {
    append(upper, moreUpper);
    append(lower, moreLower);
  }
}

}  // namespace merovac
