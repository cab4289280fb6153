#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "advice/advice.hpp"
#include "report/file_report.hpp"

namespace merovac {

class Picture;
class PictureReader;
struct PipelineState;

// The cells the result stage marks red (Data_Marks), as y * width + x of its picture.
std::vector<std::uint32_t> markedCells(const PipelineState& state);

// Draws the cells `marks` (as y * width + x of the picture they were found on) red over
// `picture`; cells beyond it are left out.
void drawMarks(std::span<const std::uint32_t> marks, Picture& picture);

// The measurements of a session, one row per picture and setting in the order first measured,
// and the advice for those that need it: a refused picture, or one whose width is suspect.
// Whatever runs the chain (the window's steps and batch, the command line's file measurer)
// hands its reports here, so that both keep and advise them alike.
class MeasurementResults {
 public:
  struct Row {
    FileReport report;
    Parameters parameters;
    // The pixels the result marks red, as y * width + x of its picture; empty unless measured.
    std::vector<std::uint32_t> marks;
  };

  // The advice's and the thumbnails' pictures are read through `reader` (Picture::useReader),
  // BMP only without one.
  void useReader(PictureReader* reader) {
    reader_ = reader;
    adviceFinder_.useReader(reader);
  }

  // Gives a refused or suspect report the first other setting that measures its picture
  // well, where one does.
  void advise(FileReport& report, const Parameters& parameters);

  // Keeps `report`, advised as above, as measured with `parameters`. A repeat of a kept
  // measurement (the same picture file and parameters) replaces its row. Returns the row.
  std::size_t keep(FileReport report, const Parameters& parameters, std::vector<std::uint32_t> marks);
  void clear() { rows_.clear(); }

  const std::vector<Row>& rows() const { return rows_; }
  bool empty() const { return rows_.empty(); }
  // The reports of the rows in order, as the tables and the page take them.
  std::vector<FileReport> reports() const;
  // The same, each measured one with the thumbnail of its result view (its file read again,
  // its marks red over it) where it has none and its file can still be read: the page shows
  // them, and they are made only for it.
  std::vector<FileReport> reportsWithThumbnails() const;
  // The row of the picture file `path` that comes last, if any.
  std::optional<std::size_t> lastRowOf(const std::string& path) const;

 private:
  PictureReader* reader_ = nullptr;
  AdviceFinder adviceFinder_;
  std::vector<Row> rows_;
};

}  // namespace merovac
