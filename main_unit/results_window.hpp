#pragma once

#include <QDockWidget>
#include <optional>
#include <string>
#include <vector>

#include "report/file_report.hpp"

class QDoubleSpinBox;
class QPushButton;
class QTableWidget;

// "Výsledky": one row per measurement, single steps and batch entries alike, docked beside
// the picture so that the form's layout stays as it is. Rows sort by any column; the
// selected rows (all, when none is selected) copy to the clipboard as tab-separated text.
// The buttons and the scale belong to the window, which wires them.
class ResultsWindow : public QDockWidget {
  Q_OBJECT

 public:
  ResultsWindow(QWidget* parent, std::string decimalSeparator);

  void clearRows();
  // Shows the report of index `row` among the window's reports: in the table row that shows
  // that index already, else in a new row.
  void setRow(const merovac::FileReport& report, int row);
  // While rows arrive one after another (a batch run), they are sorted once all are in:
  // sorting after each would take longer than measuring its picture.
  void setRowsArriving(bool arriving);
  // Selects the table row of report `row` (-1: no row) without choosing it, so that the
  // row highlighted is that of the picture shown; a click on it then chooses it.
  void highlightReport(int row);
  // Every column as wide as its content; the long texts (reason, advice) keep a readable
  // width and show in full in their tooltips. Once after a batch run's rows, not per row.
  void fitColumns();
  // The widths in micrometres follow the scale; none leaves that column empty.
  void setScale(std::optional<double> scale);
  // The scale the user set in the box, none while it shows "není".
  std::optional<double> scale() const;

  // The report index of the row the user selected last, if any.
  std::optional<int> currentReport() const;
  // The header and the rows as tab-separated lines, in the order shown.
  std::string clipboardText() const;
  void copyToClipboard() const;

  QTableWidget* table;
  QDoubleSpinBox* scaleBox;
  QPushButton* saveCsv;
  QPushButton* saveXlsx;
  QPushButton* saveReport;
  QPushButton* openReport;
  QPushButton* savePicture;
  QPushButton* copy;

 signals:
  void reportChosen(int row);
  void scaleChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString number(double value) const;
  void fillMicrometres(int tableRow);
  // The table row showing report `row`, -1 when none does.
  int tableRowOf(int row) const;
  void choose(int tableRow);

  const QString decimal_;
  std::optional<double> scale_;
  // The report last chosen, so that widening the selection does not choose it again.
  int chosenReport_ = -1;
  bool rowsArriving_ = false;
};
