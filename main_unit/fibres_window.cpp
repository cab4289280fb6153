/*
 * Fills a dockable table with one row per fibre segment and reports the row the user picks by that
 * segment's id. A survey enters through showSurvey, which rebuilds the rows, clears the note and
 * composes the caption from the survey's figures. Choice travels both ways: a newly selected row
 * emits segmentChosen, and chooseSegment selects the row of a given id, which emits the same
 * signal when the selection changes. Sorting moves rows about, so the id stored in the first
 * column, not the row number, ties a row to its segment.
 */
#include "main_unit/fibres_window.hpp"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "main_unit/table_cells.hpp"
#include "platform/utf8_path.hpp"
#include "report/quality_text.hpp"
#include "settings/number_text.hpp"

namespace {

// The order must match the header labels in the constructor, which are given by position.
// ColumnCount stays last, since its value is the number of columns.
enum Column {
  IdColumn,
  LengthColumn,
  CentreXColumn,
  CentreYColumn,
  OrientationColumn,
  WidthColumn,
  UncertaintyColumn,
  VerdictColumn,
  ReasonColumn,
  ColumnCount
};

}  // namespace

FibresWindow::FibresWindow(QWidget* parent, std::string decimalSeparator)
    : QDockWidget("Vlákna", parent), decimal_(QString::fromStdString(decimalSeparator)) {
  setObjectName("Vlakna");
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  auto* content = new QWidget(this);
  auto* layout = new QVBoxLayout(content);
  caption = new QLabel("Zobrazit › Všechna vlákna změří všechna vlákna zobrazeného snímku.", content);
  caption->setObjectName("fibresCaption");
  caption->setWordWrap(true);
  layout->addWidget(caption);
  note = new QLabel(content);
  note->setObjectName("fibresNote");
  note->setWordWrap(true);
  note->hide();
  layout->addWidget(note);
  table = new QTableWidget(0, ColumnCount, content);
  table->setObjectName("fibresTable");
  table->setHorizontalHeaderLabels({"Úsek", "Délka (px)", "Střed x (px)", "Střed y (px)", "Orientace (°)",
                                    "Šířka (px)", "± (px)", "Verdikt", "Důvod"});
  table->horizontalHeaderItem(UncertaintyColumn)->setToolTip("Rozšířená nejistota šířky úseku (95 %)");
  table->horizontalHeaderItem(OrientationColumn)
      ->setToolTip("Směr úseku ve stupních proti směru hodinových ručiček od osy x snímku, 0 až 180");
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  // Set before sorting is switched on, because setSortingEnabled(true) sorts at once by the
  // indicator's column: the rows start in ascending order of id.
  table->horizontalHeader()->setSortIndicator(IdColumn, Qt::AscendingOrder);
  table->setSortingEnabled(true);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table);
  setWidget(content);
  // The signal also fires when the selection is cleared; chosenSegment then returns nothing and no
  // id is emitted.
  connect(table, &QTableWidget::itemSelectionChanged, this, [this] {
    if (const std::optional<int> id = chosenSegment()) emit segmentChosen(*id);
  });
}

// QString::number writes a point whatever the system's locale, so the replacement finds it: with a
// comma as separator 12.5 becomes "12,50".
QString FibresWindow::number(double value) const {
  return QString::number(value, 'f', 2).replace(".", decimal_);
}

void FibresWindow::setCaption(const QString& text) { caption->setText(text); }

// An empty text hides the label, so that it takes no height above the table.
void FibresWindow::setNote(const QString& text) {
  note->setText(text);
  note->setVisible(!text.isEmpty());
}

void FibresWindow::showSurvey(const std::string& path, const merovac::FibreSurvey& survey) {
  // Holds back the table's signals until the method returns, so that dropping the old rows does
  // not reach segmentChosen.
  const QSignalBlocker quiet(table);
  // With sorting on, a cell put into the sorted column could move its row at once, and the row's
  // remaining cells would land in another one.
  table->setSortingEnabled(false);
  table->setRowCount(0);
  table->setRowCount(int(survey.segments.size()));
  int row = 0;
  for (const merovac::FibreSegment& s : survey.segments) {
    // The number is stored beside its text, where chosenSegment and chooseSegment read the id
    // back. Without a value the cell stays blank and holds no number. The decimals only choose
    // between none and the two that number() writes.
    const auto numberCell = [&](int column, std::optional<double> value, int decimals) {
      auto* cell = new NumberItem;
      if (value) {
        cell->setData(NumberValueRole, *value);
        cell->setText(decimals == 0 ? QString::number(*value, 'f', 0) : number(*value));
      }
      cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table->setItem(row, column, cell);
    };
    // A segment without a measured group gets blank width and uncertainty cells, not figures that
    // look measured.
    const bool measured = s.measuredGroups > 0;
    numberCell(IdColumn, s.id, 0);
    numberCell(LengthColumn, s.lengthPx, 2);
    numberCell(CentreXColumn, s.centreX, 2);
    numberCell(CentreYColumn, s.centreY, 2);
    numberCell(OrientationColumn, s.orientationDeg, 2);
    numberCell(WidthColumn, measured ? std::optional<double>(s.widthPx) : std::nullopt, 2);
    numberCell(UncertaintyColumn, measured ? std::optional<double>(s.uncertaintyPx) : std::nullopt, 2);
    auto* verdict = new QTableWidgetItem(s.ok() ? "ok" : "podezřelý");
    verdict->setBackground(s.ok() ? OkBackground : SuspectBackground);
    // The backgrounds are fixed colours, so the text colour is fixed too; a dark theme's light
    // text could be hard to read on them.
    verdict->setForeground(Qt::black);
    table->setItem(row, VerdictColumn, verdict);
    auto* reason = new QTableWidgetItem(QString::fromStdString(merovac::segmentReasonText(s.reason)));
    reason->setToolTip(reason->text());
    table->setItem(row, ReasonColumn, reason);
    ++row;
  }
  table->setSortingEnabled(true);
  table->resizeColumnsToContents();
  setNote({});

  const merovac::FibreWidthStatistics plain = merovac::fibreWidthStatistics(survey.segments, false);
  const merovac::NumberSeparators separators{decimal_.toStdString(), ""};
  std::string text = merovac::utf8FromPath(merovac::pathFromUtf8(path).filename()) + ": úseků " +
                     std::to_string(survey.segments.size()) + " (ok: " + std::to_string(survey.okSegments()) +
                     "), vlákna " + merovac::polarityText(survey.polarity);
  // The averages are added only when the statistics counted a segment; otherwise the caption ends
  // with the polarity.
  if (plain.count > 0)
    text += ", průměrná šířka ok úseků " + merovac::formatFixed(plain.mean, 2, separators) + " px (SD " +
            merovac::formatFixed(plain.sd, 2, separators) + "), parametr uspořádání S " +
            merovac::formatFixed(merovac::orderParameter(survey.segments), 2, separators);
  setCaption(QString::fromStdString(text));
  caption->setToolTip(QString::fromStdString(path));
}

// The current row can stay current after its selection is taken away, so both are checked before
// the id is read.
std::optional<int> FibresWindow::chosenSegment() const {
  const int row = table->currentRow();
  if (row < 0 || !table->selectionModel()->isRowSelected(row, {})) return std::nullopt;
  return table->item(row, IdColumn)->data(NumberValueRole).toInt();
}

// Searches the stored ids, as the sort order decides which row holds which segment. An id that is
// not in the table leaves the selection as it is.
void FibresWindow::chooseSegment(int id) {
  for (int row = 0; row < table->rowCount(); ++row)
    if (table->item(row, IdColumn)->data(NumberValueRole).toInt() == id) {
      table->selectRow(row);
      table->scrollToItem(table->item(row, IdColumn));
      return;
    }
}
