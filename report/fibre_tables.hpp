#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "fibres/all_fibres.hpp"
#include "report/table_columns.hpp"

namespace merovac {

// The per-picture figures of --fibres all, in the order of the pictures' table's fibre_*
// columns (table_columns.cpp): the polarity found, the segments and the ok ones, the ok widths'
// statistics plain and weighted by length, the order parameter S and the ok segments' total
// length. All empty without a survey.
inline constexpr std::size_t FibreFigureCount = 15;
std::vector<TableCell> fibreFigures(const FibreSurvey* survey);

// The segments table: one row per segment of every picture. Its last columns, direction_x and
// direction_y, are the unit vector of the segment's direction as seen (x to the right, y
// upward) from which the order parameter is made, so that a table read back gives it again.
std::vector<std::string> segmentColumnNames();
std::vector<TableCell> segmentRow(const std::string& path, const FibreSegment& segment);

// The segments table as CSV, its cells as the pictures' table writes them (always its plain
// style: commas, points, LF).
std::string segmentsCsvHeader();
void writeSegmentsCsvHeader(std::ostream& out);
void writeSegmentsCsvRows(std::ostream& out, const std::string& path, const FibreSurvey& survey);

}  // namespace merovac
