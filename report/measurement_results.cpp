/*
 * Keeps the measurements of a session as rows and turns them into reports for output. A new report
 * passes through `advise` before `keep` stores it, either over the row it repeats or at the end,
 * so row numbers hold until the rows are cleared. Marks travel as a sparse list: `markedCells`
 * collects them from the pipeline's plane, the row holds them, and `drawMarks` paints them back
 * when `reportsWithThumbnails` reads the picture again.
 */
#include "report/measurement_results.hpp"

#include <cstring>
#include <filesystem>

#include "chain/picture.hpp"
#include "chain/stage_state.hpp"
#include "kernels/render.hpp"
#include "platform/error.hpp"
#include "platform/utf8_path.hpp"
#include "report/thumbnail.hpp"

namespace merovac {

void MeasurementResults::advise(FileReport& report, const Parameters& parameters) {
  const bool wanted = report.status == FileStatus::Refused ||
                      (report.status == FileStatus::Measured && verdictOf(report.measurement) != Verdict::Ok);
  if (!wanted) return;
  const std::filesystem::path file = pathFromUtf8(report.path);
  report.advice = adviceFinder_.find(utf8FromPath(file.parent_path()), utf8FromPath(file.filename()),
                                     parameters.lpf1, parameters.lpf2, parameters.prah,
                                     ownOuterWidth(report.measurement));
}

std::size_t MeasurementResults::keep(FileReport report, const Parameters& parameters,
                                     std::vector<std::uint32_t> marks) {
  advise(report, parameters);
  Row row{std::move(report), parameters, std::move(marks)};
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    const Row& kept = rows_[index];
    // The path is read from `row`, since `report` was moved into it above. Paths compare as plain
    // strings, so two spellings of one file make two rows.
    if (kept.report.path == row.report.path && kept.parameters == parameters) {
      rows_[index] = std::move(row);
      return index;
    }
  }
  rows_.push_back(std::move(row));
  return rows_.size() - 1;
}

std::vector<FileReport> MeasurementResults::reports() const {
  std::vector<FileReport> reports;
  reports.reserve(rows_.size());
  for (const Row& row : rows_) reports.push_back(row.report);
  return reports;
}

// Thumbnails go into the returned copies only; the rows stay without them, so each call reads the
// files again. Index k serves both lists because `reports` copies the rows in order.
std::vector<FileReport> MeasurementResults::reportsWithThumbnails() const {
  std::vector<FileReport> reports = this->reports();
  Picture view;
  view.useReader(reader_);
  for (std::size_t k = 0; k < reports.size(); ++k) {
    FileReport& report = reports[k];
    if (report.status != FileStatus::Measured || !report.thumbnailPng.empty()) continue;
    try {
      view.loadFromFile(report.path);
    } catch (const Error&) {
      continue;  // gone since its measurement: no thumbnail
    }
    drawMarks(rows_[k].marks, view);
    report.thumbnailPng = thumbnailPng(view, rows_[k].marks);
  }
  return reports;
}

std::vector<std::uint32_t> markedCells(const PipelineState& state) {
  const auto [W, H] = state.StageSize[StageMNC];
  std::vector<std::uint32_t> cells;
  // Column by column as the plane holds them, eight cells at a time: few are marked.
  for (int x = 0; x < W; ++x) {
    const std::uint8_t* column = state.Data_Marks.data() + TMarkPlane::index(x, 0);
    for (int y = 0; y < H; ++y) {
      // Keeps the eight-byte read inside the column; with H = 20 and no marks, blocks start at 0
      // and 8, and cells 16 to 19 are tested singly.
      if (y + 8 <= H) {
        std::uint64_t eight;
        std::memcpy(&eight, column + y, sizeof eight);
        if (eight == 0) {
          // The loop's own ++y adds the eighth step.
          y += 7;
          continue;
        }
      }
      if (column[y] != 0) cells.push_back(std::uint32_t(y) * std::uint32_t(W) + std::uint32_t(x));
    }
  }
  return cells;
}

// The picture needs the width the marks were found with: cell 203 is (3, 2) at width 100 but (3,
// 4) at width 50. An empty picture has no pixels, so the bounds test also prevents a division by
// zero.
void drawMarks(std::span<const std::uint32_t> marks, Picture& picture) {
  const std::uint32_t W = std::uint32_t(picture.width());
  const std::size_t pixels = std::size_t(W) * std::size_t(picture.height());
  for (const std::uint32_t cell : marks)
    if (cell < pixels) setPixel(picture.buffer(), int(W), int(cell % W), int(cell / W), MarkColour);
}

std::optional<std::size_t> MeasurementResults::lastRowOf(const std::string& path) const {
  // Tests before decrementing, so three rows are visited as 2, 1, 0 and an empty list ends at
  // once. The last row need not be the latest measurement, as a repeat keeps its old place.
  for (std::size_t index = rows_.size(); index-- > 0;)
    if (rows_[index].report.path == path) return index;
  return std::nullopt;
}

}  // namespace merovac
