// The window's batch run: "Analyzuj vybrané soubory" measures every selected picture with the
// pipeline's batch, through the command line's reader and results, its rows replacing the
// results'; the window shows it as it goes, once a frame; Esc or "Přerušit" ends it after the
// current picture.

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <chrono>
#include <initializer_list>
#include <utility>

#include "main_unit/file_list_box.hpp"
#include "main_unit/main_unit.hpp"
#include "main_unit/radio_group.hpp"
#include "main_unit/results_window.hpp"
#include "report/summary.hpp"

void TMerovac::Btn_DavkaClick() {
  if (batchRunning()) return;  // the controls are off during a run; nothing starts a second one
  stopRequested_ = false;
  batchStarted_ = false;
  setWorkEnabled(false);
  // Also when an error ends the run: the input given during the run taken while the
  // controls are still off, then the controls on again, the rows' columns fitted.
  struct Restore {
    TMerovac& window;
    ~Restore() {
      window.flushLog();
      QCoreApplication::processEvents();
      window.setWorkEnabled(true);
      window.resultsWindow->setRowsArriving(false);
      window.resultsWindow->fitColumns();
    }
  } restore{*this};
  resultsWindow->setRowsArriving(true);
  pipeline_.batch();
  // Nothing selected: no run, and the last run's results stay.
  if (batchStarted_) {
    batchSummary_ = batchSummary();
    summaryChange_ = pipeline_.picture().changes();
  }
  updateResultActions();
}

std::string TMerovac::batchSummary() const {
  merovac::RunSummary summary;
  for (const merovac::MeasurementResults::Row& row : results_.rows()) summary.add(row.report);
  std::string text = "změřeno: " + std::to_string(summary.measured()) +
                     " (podezřelé: " + std::to_string(summary.suspect()) +
                     "), odmítnuto: " + std::to_string(summary.refused()) +
                     ", chyba: " + std::to_string(summary.failed());
  if (int(summary.pictures()) < batchSelected_)
    text = "Přerušeno po " + std::to_string(summary.pictures()) + " z " +
           std::to_string(batchSelected_) + " – " + text;
  return text;
}

void TMerovac::stopBatch() {
  if (!batchRunning()) return;
  stopRequested_ = true;
  statusBar()->showMessage("Dávka skončí po tomto obrázku…");
}

void TMerovac::setWorkEnabled(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{
           Btn_DirSelect, FileListBox1, Btn_LPFilter, Btn_Grad, Btn_LPfilter2, Btn_Prahovani,
           Btn_Analyze, RadioGroup1, Btn_Davka, SpEd_Prah, FSpEd_LPF1, FSpEd_LPF2, Btn_ViewKonv})
    control->setEnabled(enabled);
  allFibresAction->setEnabled(enabled && !allFibresRunning());
  stopButton->setVisible(!enabled);
}

void TMerovac::closeEvent(QCloseEvent* event) {
  stopBatch();
  QMainWindow::closeEvent(event);
}

void TMerovac::batchProgress(int done, int total) {
  // A run's results replace the last run's once it measures its first file.
  if (done == 0) {
    batchStarted_ = true;
    batchSelected_ = total;
    results_.clear();
    resultRow_.reset();
    shown_ = {};
    resultsWindow->clearRows();
    updateResultActions();
  }
  // Paints the window and takes the user's input: the controls that start work are off, so
  // only Esc, "Přerušit", the log and the view respond. That happens at the first file, then
  // 25 times a second at most, when the file before has been drawn for it: painting, and
  // drawing the stages of, every file of a fast run would take longer than measuring it,
  // and no one could follow the frames in between. The last file is drawn, so that the view
  // shows what its steps left.
  constexpr std::chrono::milliseconds frame{40};
  const auto now = std::chrono::steady_clock::now();
  if (done == 0 || drawsBatchFile_) {
    if (!stopRequested_) statusBar()->showMessage(QString("Soubor %1 z %2").arg(done + 1).arg(total));
    flushLog();
    showPicture();
    QCoreApplication::processEvents();
    eventsTaken_ = now;
  }
  drawsBatchFile_ = done + 1 == total || stopRequested_ || now - eventsTaken_ >= frame;
}

void TMerovac::flushLog() {
  if (!pendingLog_.isEmpty()) Memo1->appendPlainText(pendingLog_.join('\n'));
  pendingLog_.clear();
  if (std::exchange(pendingScroll_, false)) Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

bool TMerovac::showsPicture() const { return !batchRunning() || drawsBatchFile_; }

void TMerovac::batchError(int, const std::string& message) { batchError_ = message; }

void TMerovac::batchFileDone(int) {
  addResult(merovac::reportOfFile(pipeline_.state().CurrentFile, pipeline_, batchError_, false));
  batchError_.reset();
}
