#pragma once

#include <QDockWidget>
#include <optional>
#include <string>

#include "fibres/all_fibres.hpp"

class QLabel;
class QTableWidget;

// "Vlákna": every fibre segment of one picture, one row per segment (id, length, centre,
// orientation, width, its uncertainty, verdict and reason), docked beside the results and
// apart from them: the results keep one row per measurement. Rows sort by any column; the
// row the user selects names the segment the view highlights.
class FibresWindow : public QDockWidget {
  Q_OBJECT

 public:
  FibresWindow(QWidget* parent, std::string decimalSeparator);

  // The segments of `path`'s picture, replacing those shown.
  void showSurvey(const std::string& path, const merovac::FibreSurvey& survey);
  // The line above the table: what was measured, or that the measurement runs.
  void setCaption(const QString& text);
  // A line below it, for why a chosen segment is not drawn; none when empty.
  void setNote(const QString& text);
  // The id of the segment in the selected row, if any.
  std::optional<int> chosenSegment() const;
  // Selects the row of segment `id`, as a click on it does.
  void chooseSegment(int id);

  QLabel* caption;
  QLabel* note;
  QTableWidget* table;

 signals:
  void segmentChosen(int id);

 private:
  QString number(double value) const;

  const QString decimal_;
};
