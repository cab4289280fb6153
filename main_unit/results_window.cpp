/*
 * Shows one table row per measurement report. Because sorting moves rows, the report's index and
 * the raw numbers are stored on the cells under item roles, and a report is found through them,
 * not by its position. setRow() builds a report's cells and leaves the micrometres to
 * fillMicrometres(), which setScale() runs again for the whole table. Both switch sorting off
 * while they write. A row the user picks goes through choose(), which emits reportChosen, while
 * highlightReport() moves the selection silently. Copying takes the texts as the table shows them.
 */
#include "main_unit/results_window.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "konv_unit/form_controls.hpp"
#include "main_unit/czech_messages.hpp"
#include "main_unit/table_cells.hpp"
#include "measurement/measurement.hpp"
#include "platform/utf8_path.hpp"
#include "quality/fit_quality.hpp"
#include "quality/verdict.hpp"
#include "report/quality_text.hpp"
#include "report/spreadsheet_cell.hpp"
#include "report/xlsx_table.hpp"

namespace {

// The order must match the header labels set in the constructor. ColumnCount sizes the table and
// bounds the clipboard loops, so a new column goes before it.
enum Column {
  OrderColumn,
  PictureColumn,
  WidthPxColumn,
  UncertaintyColumn,
  WidthUmColumn,
  VerdictColumn,
  ReasonColumn,
  AdviceColumn,
  ColumnCount
};
constexpr int reportRole = Qt::UserRole;  // on the picture's cell: the report's index
// Must stay the role that NumberItem::operator< reads, or the number columns would no longer sort
// by value.
constexpr int valueRole = NumberValueRole;  // on a number's cell: the number itself
constexpr int fileMicrometresRole = Qt::UserRole + 2;  // on the micrometres' cell: the width by the file's own scale

struct ShownVerdict {
  const char* text;
  QColor colour;
};

// Only a measured report is judged by verdictOf(); Failed leaves the switch for the return at the
// end.
ShownVerdict shownVerdict(const merovac::FileReport& report) {
  switch (report.status) {
    case merovac::FileStatus::Measured:
      return merovac::verdictOf(report.measurement) == merovac::Verdict::Ok
                 ? ShownVerdict{"ok", OkBackground}
                 : ShownVerdict{"podezřelé", SuspectBackground};
    case merovac::FileStatus::Refused:
      return {"odmítnuto", RefusedBackground};
    case merovac::FileStatus::Failed:
      break;
  }
  return {"chyba", RefusedBackground};
}

// A cell of text for the clipboard: one line, no tab, and no formula.
std::string clipboardCell(const QString& text) {
  QString flat = text;
  // A tab would start a new cell and a line break a new row, so a run of them becomes one space:
  // "a\r\n\tb" gives "a b".
  flat.replace(QRegularExpression("[\\t\\r\\n]+"), " ");
  return merovac::spreadsheetText(flat.toStdString());
}

}  // namespace

ResultsWindow::ResultsWindow(QWidget* parent, std::string decimalSeparator)
    : QDockWidget("Výsledky", parent), decimal_(QString::fromStdString(decimalSeparator)) {
  // QMainWindow recognises a dock by its object name when it saves and restores its layout, so the
  // name has to stay stable.
  setObjectName("Vysledky");
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  auto* content = new QWidget(this);
  auto* layout = new QGridLayout(content);

  table = new QTableWidget(0, ColumnCount, content);
  table->setObjectName("resultsTable");
  table->setHorizontalHeaderLabels(
      {"Pořadí", "Obrázek", "Šířka (px)", "± (px)", "Šířka (µm)", "Verdikt", "Důvod", "Rada"});
  table->horizontalHeaderItem(UncertaintyColumn)->setToolTip("Rozšířená nejistota šířky (95 %)");
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // In the order of measurement until the user sorts by another column.
  table->horizontalHeader()->setSortIndicator(OrderColumn, Qt::AscendingOrder);
  // Switching sorting on sorts at once by the header's indicator, which is why the indicator is
  // set first.
  table->setSortingEnabled(true);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table, 0, 0);

  auto* scaleLabel = new QLabel("Měřítko (µm/px):", content);
  scaleBox = new FloatSpinEdit(content);
  scaleBox->setObjectName("scaleBox");
  // Qt rounds the value to the box's decimals: with the default two, a scale of 0.0645 would
  // become 0.06.
  scaleBox->setDecimals(6);
  // 0 stands for no scale, as on the command line a scale is above 0 and at most a metre.
  scaleBox->setRange(0.0, 1e6);
  // Qt shows this text in place of the minimum, so it appears for 0 only as long as the range
  // starts there.
  scaleBox->setSpecialValueText("není");
  scaleBox->setToolTip("Velikost pixelu v mikrometrech (0 = není); šířky v µm se počítají z ní");
  scaleLabel->setBuddy(scaleBox);
  // The label above its box, so that the two do not widen the dock.
  auto* scaleRows = new QVBoxLayout;
  scaleRows->addWidget(scaleLabel);
  scaleRows->addWidget(scaleBox);
  layout->addLayout(scaleRows, 1, 0);

  const auto button = [&](const char* name, const char* text, const char* tip, int row, int column) {
    auto* made = new QPushButton(QString::fromUtf8(text), content);
    made->setObjectName(name);
    made->setToolTip(QString::fromUtf8(tip));
    layout->addWidget(made, row, column);
    return made;
  };
  // One column of buttons: the dock stays narrow enough to leave the picture room on a
  // laptop's screen; the user widens it for more columns.
  copy = button("copyRows", "Kopírovat",
                "Zkopíruje vybrané řádky (bez výběru všechny) jako text pro tabulkový procesor (Ctrl+C)", 2, 0);
  savePicture = button("savePicture", "Uložit obrázek…", "Uloží zobrazený obrázek tak, jak je vykreslen", 3, 0);
  saveCsv = button("saveCsv", "Uložit výsledky (CSV)…", "Uloží tabulku výsledků jako CSV", 4, 0);
  saveXlsx = button("saveXlsx", "Uložit výsledky (Excel)…", "Uloží tabulku výsledků jako sešit Excelu (.xlsx)", 5, 0);
  saveReport = button("saveReport", "Uložit zprávu (HTML)…", "Uloží zprávu o měření jako stránku HTML", 6, 0);
  openReport = button("openReport", "Otevřít zprávu v prohlížeči", "Otevře naposledy uloženou zprávu", 7, 0);
  // The content gets its layout before it is handed to the dock; set the other way round, it might
  // not show.
  setWidget(content);

  connect(copy, &QPushButton::clicked, this, &ResultsWindow::copyToClipboard);
  // Ctrl+C copies the rows, not the view's current cell alone.
  table->installEventFilter(this);
  // The user's choice of a row: a row that only takes the focus (Tab into the table) or the
  // rows' own changes choose nothing; a click on the row highlighted chooses it.
  connect(table, &QTableWidget::itemSelectionChanged, this, [this] {
    const int row = table->currentRow();
    // A Ctrl+click that deselects a row still makes it the current one, so being current is not
    // enough to count as chosen.
    if (row < 0 || !table->selectionModel()->isRowSelected(row, {})) return;
    if (table->item(row, PictureColumn)->data(reportRole).toInt() != chosenReport_) choose(row);
  });
  connect(table, &QTableWidget::cellClicked, this, [this](int row, int) {
    // There is no comparison with chosenReport_ here, so clicking the highlighted row emits
    // reportChosen again. With Ctrl or Shift held the click edits the selection, and the handler
    // above decides alone.
    if (QApplication::keyboardModifiers() == Qt::NoModifier) choose(row);
  });
  connect(scaleBox, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    // The box has no empty state, so its 0 is turned into "no scale" here. setScale() blocks the
    // box's signals, so scaleChanged follows a change made in the box and not a call of
    // setScale().
    setScale(value > 0.0 ? std::optional<double>(value) : std::nullopt);
    emit scaleChanged();
  });
}

bool ResultsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    copyToClipboard();
    // Returning true keeps the key from the table, whose own copy would otherwise replace the
    // clipboard text.
    return true;
  }
  return QDockWidget::eventFilter(watched, event);
}

QString ResultsWindow::number(double value) const {
  // QString::number() writes a point whatever the locale, so the replacement is enough: 12.3456
  // becomes "12.35", then "12,35" with a comma as separator.
  return QString::number(value, 'f', 2).replace(".", decimal_);
}

void ResultsWindow::choose(int tableRow) {
  // Stored before the signal, so that a selection change raised while the slots run is compared
  // with the new choice.
  chosenReport_ = table->item(tableRow, PictureColumn)->data(reportRole).toInt();
  emit reportChosen(chosenReport_);
}

// A linear search, since a report's place changes with sorting. It needs a picture cell in each
// row, which setRow() provides.
int ResultsWindow::tableRowOf(int row) const {
  for (int at = 0; at < table->rowCount(); ++at)
    if (table->item(at, PictureColumn)->data(reportRole).toInt() == row) return at;
  return -1;
}

void ResultsWindow::highlightReport(int row) {
  const int at = row >= 0 ? tableRowOf(row) : -1;
  // Stored even if no table row shows the report; in that case, as for -1, the selection is
  // cleared.
  chosenReport_ = row;
  const QSignalBlocker quiet(table);
  if (at < 0) {
    table->clearSelection();
  } else {
    table->selectRow(at);
    table->scrollToItem(table->item(at, PictureColumn));
  }
  table->viewport()->update();
}

void ResultsWindow::clearRows() {
  table->setRowCount(0);
  // Report indexes may start again from 0; a stale value would make the first selection of the
  // same index look already chosen.
  chosenReport_ = -1;
}

void ResultsWindow::setRow(const merovac::FileReport& report, int row) {
  // With sorting on, filling a cell of the sort column could move the row at once, and `at` would
  // then point to another report's row.
  table->setSortingEnabled(false);
  int at = tableRowOf(row);
  if (at < 0) {
    at = table->rowCount();
    table->insertRow(at);
  }
  const QString path = QString::fromStdString(report.path);
  auto* name = new QTableWidgetItem(
      QString::fromStdString(merovac::utf8FromPath(merovac::pathFromUtf8(report.path).filename())));
  name->setData(reportRole, row);
  name->setToolTip(path);
  // The table owns the item and deletes the one it replaces, so a report shown again starts with
  // fresh cells and no data left from before.
  table->setItem(at, PictureColumn, name);
  // Shows the index counted from 1 but sorts by the index itself: report 9 reads "10" and comes
  // after "2", which it would not as text.
  auto* order = new NumberItem(QString::number(row + 1));
  order->setData(valueRole, row);
  table->setItem(at, OrderColumn, order);
  const auto numberCell = [&](int column, std::optional<double> value) {
    auto* cell = new NumberItem;
    // Without a value the cell gets no number at all, not a 0, so it stays blank and sorts before
    // the numbers.
    if (value) {
      cell->setData(valueRole, *value);
      cell->setText(number(*value));
    }
    cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(at, column, cell);
  };
  const bool measured = report.status == merovac::FileStatus::Measured;
  const std::optional<merovac::WidthUncertainty> uncertainty =
      measured ? merovac::uncertaintyOf(report.measurement) : std::nullopt;
  numberCell(WidthPxColumn, measured ? std::optional<double>(report.measurement.width) : std::nullopt);
  numberCell(UncertaintyColumn, uncertainty ? std::optional<double>(uncertainty->expandedPx) : std::nullopt);
  // Created empty because fillMicrometres() below expects the cell to exist; the width by the
  // file's scale is stored on it first.
  numberCell(WidthUmColumn, std::nullopt);
  if (const std::optional<double> own = merovac::widthMicrometres(report))
    table->item(at, WidthUmColumn)->setData(fileMicrometresRole, *own);
  const ShownVerdict verdict = shownVerdict(report);
  auto* verdictCell = new QTableWidgetItem(QString::fromUtf8(verdict.text));
  verdictCell->setBackground(verdict.colour);
  // The backgrounds are fixed light colours, so the text colour is fixed too; a dark theme's light
  // text would be hard to read on them.
  verdictCell->setForeground(Qt::black);
  table->setItem(at, VerdictColumn, verdictCell);
  std::string reason = czechMessage(merovac::reasonsText(report));
  // A measured width whose verdict is not Ok gets the quality explanation, written with the
  // window's decimal separator, in place of the general reasons.
  if (report.status == merovac::FileStatus::Measured &&
      merovac::verdictOf(report.measurement) != merovac::Verdict::Ok)
    reason = withoutColumnNames(merovac::qualityExplanation(report.measurement, decimal_.toStdString()));
  auto* reasonCell = new QTableWidgetItem(QString::fromStdString(reason));
  reasonCell->setToolTip(reasonCell->text());
  table->setItem(at, ReasonColumn, reasonCell);
  auto* advice = new QTableWidgetItem(
      report.advice ? QString::fromStdString(merovac::adviceSentence(*report.advice, decimal_.toStdString())) : QString());
  advice->setToolTip(advice->text());
  table->setItem(at, AdviceColumn, advice);
  fillMicrometres(at);
  table->setSortingEnabled(!rowsArriving_);
}

void ResultsWindow::setRowsArriving(bool arriving) {
  // Remembered because setRow() switches sorting off and on by itself and must leave it off during
  // a run. Passing false sorts the rows collected so far.
  rowsArriving_ = arriving;
  table->setSortingEnabled(!arriving);
}

void ResultsWindow::fitColumns() {
  table->resizeColumnsToContents();
  // Runs after the resize, as it only caps the result: a text 500 pixels wide gets 320, one of 150
  // keeps 150.
  for (int column : {ReasonColumn, AdviceColumn})
    table->setColumnWidth(column, std::min(table->columnWidth(column), 320));
}

void ResultsWindow::fillMicrometres(int tableRow) {
  const QVariant px = table->item(tableRow, WidthPxColumn)->data(valueRole);
  QTableWidgetItem* um = table->item(tableRow, WidthUmColumn);
  // The scale set here overrides the file's own, as on the command line.
  const QVariant fileMicrometres = um->data(fileMicrometresRole);
  if (!px.isValid() || (!scale_ && !fileMicrometres.isValid())) {
    // Removes the number along with the text, so that a cell emptied after a scale was cleared
    // does not sort by its old value.
    um->setData(valueRole, QVariant());
    um->setText({});
    um->setToolTip({});
    return;
  }
  // As the CSV has it: the float width times the scale, in double.
  const double micrometres = scale_ ? px.toDouble() * *scale_ : fileMicrometres.toDouble();
  um->setToolTip(scale_ ? "Z měřítka nastaveného zde" : "Z měřítka uloženého v souboru snímku");
  um->setData(valueRole, micrometres);
  um->setText(number(micrometres));
}

void ResultsWindow::setScale(std::optional<double> scale) {
  scale_ = scale;
  // When the change came from the box itself the values are equal, and the box is left alone.
  if (scaleBox->value() != scale.value_or(0.0)) {
    // The box rounds to six decimals: 0.12345678 shows as 0.123457. Unblocked, that rounded value
    // would come back through valueChanged and overwrite scale_.
    const QSignalBlocker quiet(scaleBox);
    scaleBox->setValue(scale.value_or(0.0));
  }
  // The loop goes by position; rows moving under it could be skipped or filled twice.
  table->setSortingEnabled(false);
  for (int row = 0; row < table->rowCount(); ++row) fillMicrometres(row);
  table->setSortingEnabled(true);
}

std::optional<double> ResultsWindow::scale() const { return scale_; }

std::optional<int> ResultsWindow::currentReport() const {
  const int row = table->currentRow();
  if (row < 0) return std::nullopt;
  return table->item(row, PictureColumn)->data(reportRole).toInt();
}

std::string ResultsWindow::clipboardText() const {
  std::vector<int> rows;
  // Collected from top to bottom, so the copy follows the order on screen, not the order of the
  // clicks.
  for (int row = 0; row < table->rowCount(); ++row)
    if (table->selectionModel()->isRowSelected(row, {})) rows.push_back(row);
  if (rows.empty())
    for (int row = 0; row < table->rowCount(); ++row) rows.push_back(row);
  std::string text;
  const auto line = [&text](const std::vector<std::string>& cells) {
    for (std::size_t k = 0; k < cells.size(); ++k) text += (k ? "\t" : "") + cells[k];
    text += "\n";
  };
  std::vector<std::string> header;
  for (int column = 0; column < ColumnCount; ++column)
    header.push_back(clipboardCell(table->horizontalHeaderItem(column)->text()));
  line(header);
  for (int row : rows) {
    std::vector<std::string> cells;
    for (int column = 0; column < ColumnCount; ++column) {
      // Relies on setRow() having put an item in every column, blank ones included.
      const QString shown = table->item(row, column)->text();
      // Numbers pass as they are shown, with the locale's decimal separator, so that a
      // spreadsheet of that locale takes them as numbers.
      const bool isNumber = column == OrderColumn || column == WidthPxColumn ||
                            column == UncertaintyColumn || column == WidthUmColumn;
      cells.push_back(isNumber ? shown.toStdString() : clipboardCell(shown));
    }
    line(cells);
  }
  return text;
}

void ResultsWindow::copyToClipboard() const {
  QApplication::clipboard()->setText(QString::fromStdString(clipboardText()));
}
