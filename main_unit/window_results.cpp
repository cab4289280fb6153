// The window's results: the rows of "Výsledky", the picture of a chosen row, their saving as
// the command line's tables and page, and the status line that says what the view shows.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "main_unit/czech_messages.hpp"
#include "main_unit/main_unit.hpp"
#include "main_unit/radio_group.hpp"
#include "main_unit/results_window.hpp"
#include "main_unit/status_line.hpp"
#include "main_unit/window_paths.hpp"
#include "merovac_version.hpp"
#include "platform/folders.hpp"
#include "platform/utf8_path.hpp"
#include "report/csv_table.hpp"
#include "report/html_report.hpp"
#include "quality/verdict.hpp"
#include "report/quality_text.hpp"
#include "report/summary.hpp"
#include "report/xlsx_table.hpp"

namespace {

// The results as the tables take them: the scale the user set in the results window
// overrides each file's own, as the command line's option does.
std::vector<merovac::FileReport> withScale(std::vector<merovac::FileReport> reports,
                                           std::optional<double> scale) {
  if (scale)
    for (merovac::FileReport& report : reports)
      report.scale = merovac::PixelScale{*scale, merovac::ScaleSource::Option};
  return reports;
}

// A row's line: its width with the verdict and advice, or why it has none.
std::string rowStatus(const merovac::FileReport& report, const std::string& decimal) {
  if (report.status == merovac::FileStatus::Measured)
    return withoutColumnNames(merovac::widthStatusLine(report.measurement, report.advice, decimal));
  return czechMessage(merovac::reasonsText(report));
}

}  // namespace

void TMerovac::addResult(merovac::FileReport report) {
  const merovac::Parameters parameters{lpf1Value(), lpf2Value(), prahValue()};
  std::vector<std::uint32_t> marks;
  const bool measured = report.status == merovac::FileStatus::Measured;
  // The file's own scale, from the file its steps read last.
  if (measured && pipeline_.picture().loadedPath() == report.path)
    report.scale = reader_.lastFacts().scale.scale;
  if (measured) marks = merovac::markedCells(pipeline_.state());
  const std::size_t row = results_.keep(std::move(report), parameters, std::move(marks));
  if (measured) resultRow_ = row;
  resultsWindow->setRow(results_.rows()[row].report, int(row));
  if (!batchRunning()) resultsWindow->fitColumns();
  updateResultActions();
}

void TMerovac::showResult(int row) {
  if (batchRunning() || row < 0 || std::size_t(row) >= results_.rows().size()) return;
  merovac::Picture& picture = pipeline_.picture();
  // Shown already: the click that ends the row's choice.
  if (shown_.row == std::size_t(row) && shown_.change == picture.changes()) return;
  const merovac::MeasurementResults::Row& chosen = results_.rows()[std::size_t(row)];
  const merovac::FileReport& report = chosen.report;
  // A file the chain could not read shows nothing; the others show as they are now.
  if (report.status == merovac::FileStatus::Failed)
    picture.clear();
  else
    picture.loadFromFile(report.path);
  // A picture changed since its measurement shows the marks that still fall on it.
  merovac::drawMarks(chosen.marks, picture);
  setLabelCaption(report.path);
  setItemIndex(-1);
  shown_ = {-1, report.path, std::size_t(row), picture.changes()};
}

void TMerovac::describeShownPicture() {
  const merovac::PipelineState& state = pipeline_.state();
  const merovac::Picture& picture = pipeline_.picture();
  const std::size_t rows = results_.rows().size();
  ShownPicture shown;
  std::optional<std::size_t> row;
  // A chosen row of a file that could not be read shows no picture, but still its reasons.
  if (shown_.change == picture.changes() && (!picture.empty() || shown_.row)) {
    shown.file = shown_.file;
    shown.stage = shown_.stage;
    row = shown_.row;
    if (shown.stage == merovac::StageMNC && resultRow_ && *resultRow_ < rows &&
        results_.rows()[*resultRow_].report.path == shown.file)
      row = resultRow_;
  } else if (!picture.empty()) {
    shown.file = picture.loadedPath();
  }
  if (row && *row >= rows) row.reset();
  if (row) shown.rowStatus = rowStatus(results_.rows()[*row].report, separators_.decimal);
  const WindowFacts facts{state.CurrentFile, Label1->text().toStdString(), directory(), fileCount(),
                          summaryChange_ == picture.changes() ? batchSummary_ : std::string()};
  showStatus(statusLine(shown, facts));
  // The row of the picture shown, where it has one.
  const std::optional<std::size_t> highlighted = row ? row : results_.lastRowOf(shown.file);
  resultsWindow->highlightReport(highlighted ? int(*highlighted) : -1);
}

QString TMerovac::verdictText() const { return status_->text(); }

void TMerovac::showStatus(const std::string& text) {
  status_->setText(QString::fromStdString(text));
  status_->setToolTip(status_->text());
}

QMenu* TMerovac::logContextMenu() {
  QMenu* menu = Memo1->createStandardContextMenu();
  menu->addSeparator();
  for (QAction* action : resultActions) menu->addAction(action);
  menu->addSeparator();
  menu->addAction(aboutAction);
  return menu;
}

void TMerovac::updateResultActions() {
  const bool hasRows = !results_.empty() && !batchRunning();
  const bool hasPage = hasRows && !reportPath_.empty();
  for (QPushButton* button : {resultsWindow->saveCsv, resultsWindow->saveXlsx, resultsWindow->saveReport})
    button->setEnabled(hasRows);
  resultsWindow->openReport->setEnabled(hasPage);
  resultsWindow->savePicture->setEnabled(!batchRunning());
  const bool enabled[] = {hasRows, hasRows, hasRows, hasPage};
  for (qsizetype k = 0; k < resultActions.size(); ++k) resultActions[k]->setEnabled(enabled[k]);
}

std::string TMerovac::resultsSaveFolder() const {
  if (!lastSaveFolder_.empty() && merovac::isFolder(lastSaveFolder_)) return lastSaveFolder_;
  const std::string listed = directory();
  if (!insideInstallation(listed) && writableFolder(listed)) return listed;
  return documentsFolder();
}

TMerovac::ResultsFileChoice TMerovac::chooseResultsFile(const char* caption, const std::string& filter,
                                                        const char* name) {
  if (results_.empty()) return {};
  const ResultsFileChoice chosen = SaveResultsDialog(caption, filter, name);
  if (chosen.path.empty()) return {};
  // Saving the results never replaces one of their pictures.
  merovac::refuseAPictureAsOutput(chosen.path, results_.reports());
  lastSaveFolder_ = folderOf(chosen.path);
  return chosen;
}

// The CSV as the command line writes it, or for a spreadsheet in a Czech locale (";", decimal
// comma, CR LF, a byte-order mark: --csv-style excel-cs), as the chosen file type says.
const char* const PlainCsvFilter = "CSV (*.csv)";
const char* const CzechCsvFilter = "CSV pro tabulkový procesor v češtině (*.csv)";

void TMerovac::saveBatchCsv() {
  const ResultsFileChoice chosen = chooseResultsFile(
      "Uložit výsledky (CSV)", std::string(PlainCsvFilter) + ";;" + CzechCsvFilter, "vysledky.csv");
  if (chosen.path.empty()) return;
  merovac::CsvStyle style;
  if (chosen.filter == CzechCsvFilter) style.dialect = merovac::CsvStyle::Dialect::ExcelCs;
  merovac::writeCsvFile(chosen.path, withScale(results_.reports(), resultsWindow->scale()), style);
}

void TMerovac::saveBatchXlsx() {
  const std::string path = chooseResultsFile("Uložit výsledky (Excel)", "Excel (*.xlsx)", "vysledky.xlsx").path;
  if (!path.empty()) merovac::writeXlsxFile(path, withScale(results_.reports(), resultsWindow->scale()));
}

void TMerovac::saveBatchReport() {
  const std::string path = chooseResultsFile("Uložit zprávu (HTML)", "HTML (*.html *.htm)", "zprava.html").path;
  if (path.empty()) return;
  // The page states the setting of the first row, as a run states its own.
  merovac::writeReportFile(path, {results_.rows().front().parameters, separators_.decimal},
                           withScale(results_.reportsWithThumbnails(), resultsWindow->scale()));
  reportPath_ = path;
  updateResultActions();
}

void TMerovac::openBatchReport() {
  if (!reportPath_.empty()) OpenInBrowser(reportPath_);
}

void TMerovac::showAbout() {
  QMessageBox::about(this, "O programu",
                     QString("Merovac %1\nMěří šířku vlákna na snímku.")
                         .arg(QString::fromUtf8(merovac::versionText().data(), qsizetype(merovac::versionText().size()))));
}
