#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fibres/all_fibres.hpp"

namespace merovac {

// A cell of the fibre tables: a number, or a text (empty: an empty cell).
struct FibreCell {
  std::optional<double> number;
  std::string text;
};

// The per-picture figures of --fibres all, appended to the pictures' table: the polarity
// found (fibre_polarity), the segments and the ok ones, the ok widths' statistics plain
// (fibre_width_*) and weighted by length (fibre_weighted_*), the order parameter S
// (fibre_order_s) and the ok segments' total length. All empty without a survey.
std::vector<std::string> fibreFigureNames();
std::vector<FibreCell> fibreFigures(const FibreSurvey* survey);

// The segments table: one row per segment of every picture.
std::vector<std::string> segmentColumnNames();
std::vector<FibreCell> segmentRow(const std::string& path, const FibreSegment& segment);

// A cell as the CSV writes it: a number as roundTripText, a text as csvField.
std::string csvCell(const FibreCell& cell);

// The segments table as CSV, numbers as numberText writes them, texts as csvField does.
void writeSegmentsCsvHeader(std::ostream& out);
void writeSegmentsCsvRows(std::ostream& out, const std::string& path, const FibreSurvey& survey);

}  // namespace merovac
