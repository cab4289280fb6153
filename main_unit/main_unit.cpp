#include "main_unit/main_unit.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>
#include <optional>

#include "settings/settings.hpp"
#include "konv_unit/konv_unit.hpp"
#include "main_unit/czech_messages.hpp"
#include "main_unit/file_list_box.hpp"
#include "main_unit/picture_saving.hpp"
#include "main_unit/picture_zoom.hpp"
#include "main_unit/radio_group.hpp"
#include "main_unit/results_window.hpp"
#include "main_unit/window_paths.hpp"
#include "platform/error.hpp"
#include "platform/folders.hpp"
#include "platform/utf8_path.hpp"

namespace {

// The extension of the name filter's first pattern ("Bitmaps (*.bmp)" gives "bmp").
QString firstExtensionOf(const QString& filter) {
  const int star = filter.indexOf("*.");
  if (star < 0) return {};
  QString extension = filter.mid(star + 2);
  extension.truncate(extension.indexOf(QRegularExpression("[ );]")));
  return extension;
}

class BusyCursor {
 public:
  BusyCursor(bool busy, Qt::CursorShape shape) : busy_(busy) {
    if (busy_) QApplication::setOverrideCursor(shape);
  }
  ~BusyCursor() {
    if (busy_) QApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  const bool busy_;
};

}  // namespace

TMerovac::TMerovac(ErrorReport errorReport)
    : errorReport_(errorReport), separators_(merovac::detectNumberSeparators()), pipeline_(*this, separators_.decimal) {
  // The spin boxes show the separator the log, the settings and the kernel grids use. Qt
  // knows locales the C library may lack; where the two disagree the program uses ".".
  if (QLocale().decimalPoint() != QString::fromStdString(separators_.decimal))
    setLocale(QLocale::c());
  pipeline_.picture().useReader(&reader_);
  results_.useReader(&resultsReader_);
  buildForm();
  wireEvents();
  SelectDirectoryDialog1 = [this] { return chooseFolder(); };
  SavePictureDialog1 = [this] { return chooseSaveName(); };
  SaveResultsDialog = [this](const std::string& caption, const std::string& filter, const std::string& name) {
    const std::string suggested = merovac::utf8FromPath(merovac::pathFromUtf8(resultsSaveFolder()) / merovac::pathFromUtf8(name));
    QString chosenFilter;
    const QString path = QFileDialog::getSaveFileName(this, QString::fromStdString(caption),
                                                      QString::fromStdString(suggested),
                                                      QString::fromStdString(filter), &chosenFilter);
    return ResultsFileChoice{programPath(path), chosenFilter.toStdString()};
  };
  OpenInBrowser = [](const std::string& path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
      throw merovac::Error("Unable to open \"" + path + "\" in the browser");
  };
  handle([this] { FormCreate(); });
}

TMerovac::~TMerovac() {
  // Its outcome, posted to the window, is dropped with it.
  if (fibreWorker_.joinable()) fibreWorker_.join();
  handle([this] { FormDestroy(); });
}

void TMerovac::handle(const std::function<void()>& handler, Cursor cursor) {
  std::optional<std::string> failure;
  {
    // A batch run can be stopped: its cursor says the window still responds.
    const BusyCursor busy(cursor != Cursor::Normal, cursor == Cursor::Busy ? Qt::WaitCursor : Qt::BusyCursor);
    try {
      handler();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  statusBar()->clearMessage();
  showPicture();
  // A handler run from inside a batch run (a click the run takes in) leaves its line alone.
  if (!batchRunning()) describeShownPicture();
  if (failure) reportError(*failure);
}

void TMerovac::reportError(const std::string& message) {
  reportedErrors_.push_back(czechMessage(message));
  if (errorReport_ == ErrorReport::MessageBox)
    QMessageBox::critical(this, "Merovac", QString::fromStdString(reportedErrors_.back()));
}

void TMerovac::showPicture() {
  const std::optional<merovac::Picture> overlaid = fibresOverView();
  const merovac::Picture& picture = overlaid ? *overlaid : pipeline_.picture();
  QImage image;
  // Wraps the buffer without copying; the view takes one copy.
  if (!picture.empty())
    image = QImage(picture.buffer(), picture.width(), picture.height(), 3 * picture.width(),
                   QImage::Format_BGR888);
  // Another picture file opens at 100 %; the stages of the same picture keep the zoom.
  const bool newPicture = picture.loadedPath() != shownPath_;
  shownPath_ = picture.loadedPath();
  zoom_->show(image, newPicture);
}

std::string TMerovac::chooseSaveName() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({"Portable Network Graphic (*.png)", "Bitmaps (*.bmp)",
                         "Joint Picture Expert Group (*.jpeg *.jpg *.jpe *.jfif)",
                         "Tagged Image File Format (*.tif *.tiff)"});
  // One fixed folder, and one the user can write to: never the installation's.
  dialog.setDirectory(QString::fromStdString(documentsFolder()));
  dialog.selectFile("vlakno");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // A name typed without an extension gets that of the chosen file type.
  QString name = dialog.selectedFiles().first();
  if (!QFileInfo(name).fileName().contains('.')) name += "." + firstExtensionOf(dialog.selectedNameFilter());
  return programPath(name);
}

// Handlers

void TMerovac::FormCreate() {
  clearLog();
  Label1->clear();
  // A file that cannot be read leaves the defaults, not the controls' minimums, to measure
  // with; its error is shown once the window is set up.
  merovac::IniFile settingsFile;
  try {
    settingsFile = merovac::IniFile::load(merovac::settingsFileName);
  } catch (const std::exception& e) {
    settingsUnreadable_ = e.what();
  }
  pipeline_.reset();
  merovac::Settings stored = merovac::readSettings(settingsFile, separators_);
  stored.dir = merovac::withSystemSeparators(stored.dir);
  // The controls' setters hold the values within their limits.
  FSpEd_LPF1->setValue(stored.lpf1);
  FSpEd_LPF2->setValue(stored.lpf2);
  SpEd_Prah->setValue(stored.prah);
  resultsWindow->setScale(stored.scale);
  if (stored.resultsWidth) resizeDocks({resultsWindow}, {std::max(*stored.resultsWidth, 1)}, Qt::Horizontal);
  if (stored.resultsShown) resultsWindow->setVisible(*stored.resultsShown);
  if (!stored.dir.empty() && merovac::isFolder(stored.dir)) {
    setWindowTitle(QString::fromStdString(stored.dir));
    Edit_Dir->setText(QString::fromStdString(stored.dir));
    setListDirectory(stored.dir);
  }
  if (settingsUnreadable_) throw merovac::Error(*settingsUnreadable_);
}

void TMerovac::FormDestroy() {
  // Rewritten from the defaults, a file that could not be read would lose what it holds.
  if (settingsUnreadable_)
    throw merovac::Error("Settings are not saved: \"" + std::string(merovac::settingsFileName) +
                         "\" could not be read at start and is left as it was");
  merovac::IniFile settingsFile = merovac::IniFile::load(merovac::settingsFileName);
  merovac::Settings settings{FSpEd_LPF1->value(), FSpEd_LPF2->value(), SpEd_Prah->value(),
                             FileListBox1->directory(), resultsWindow->scale()};
  // A window never shown has no width of its results to keep.
  if (windowHandle() != nullptr) {
    settings.resultsShown = !resultsWindow->isHidden();
    if (!resultsWindow->isHidden() && !resultsWindow->isFloating()) settings.resultsWidth = resultsWindow->width();
  }
  merovac::writeSettings(settingsFile, settings, separators_);
  settingsFile.save(merovac::settingsFileName);
}

// Steps

void TMerovac::runStep(void (merovac::Pipeline::*step)()) { (pipeline_.*step)(); }
void TMerovac::Btn_LPFilterClick() { runStep(&merovac::Pipeline::lowPassFilter1); }
void TMerovac::Btn_GradClick() { runStep(&merovac::Pipeline::gradient); }
void TMerovac::Btn_LPfilter2Click() { runStep(&merovac::Pipeline::lowPassFilter2); }
void TMerovac::Btn_PrahovaniClick() { runStep(&merovac::Pipeline::thresholdAndIdentify); }
void TMerovac::Btn_AnalyzeClick() {
  const merovac::PipelineState& state = pipeline_.state();
  const std::string measured = state.File_Prah;
  runStep(&merovac::Pipeline::edgeLinesAndWidth);
  if (measured.empty()) return;  // no threshold stage: nothing was measured
  addResult(merovac::reportOfFile(measured, pipeline_, std::nullopt, false));
  if (!state.StepFailed) scrollToMeasurement();
}

void TMerovac::scrollToMeasurement() {
  showPicture();
  // The area takes the picture's size when it handles its layout request.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const merovac::WidthSegment& segment = pipeline_.lastMeasurement().segment;
  const double level = zoom_->level();
  const auto at = [level](float v) { return int(double(v) * level); };
  const int x = (at(segment.x0) + at(segment.x1)) / 2, y = (at(segment.y0) + at(segment.y1)) / 2;
  const int xMargin = std::abs(at(segment.x1) - at(segment.x0)) / 2 + 50;
  const int yMargin = std::abs(at(segment.y1) - at(segment.y0)) / 2 + 50;
  ScrollBox1->ensureVisible(x, y, xMargin, yMargin);
}

void TMerovac::RadioGroup1Click() { pipeline_.displayStage(); }

void TMerovac::Btn_ViewKonvClick() {
  TKonvForm D(this, separators_);
  D.FSpEd_Konv1->setValue(FSpEd_LPF1->value());
  D.FSpEd_Konv2->setValue(FSpEd_LPF2->value());
  D.FSpEd_Konv1Change();
  D.FSpEd_Konv2Change();
  D.exec();
  if (D.okPressed()) {
    FSpEd_LPF1->setValue(D.FSpEd_Konv1->value());
    FSpEd_LPF2->setValue(D.FSpEd_Konv2->value());
  }
}

void TMerovac::Button1Click() {
  const std::string path = SavePictureDialog1();
  if (path.empty()) return;
  // The picture as the view shows it: with every fibre's segments while they are drawn over it.
  const std::optional<merovac::Picture> overlaid = fibresOverView();
  savePicture(overlaid ? *overlaid : pipeline_.picture(), path);
}

// The threshold is read when the threshold step runs; its change does nothing.
void TMerovac::SpEd_PrahChange() {}

// merovac::FrontEnd: the parameters, the log, the selector and the label

double TMerovac::lpf1Value() const { return FSpEd_LPF1->value(); }
double TMerovac::lpf2Value() const { return FSpEd_LPF2->value(); }
int TMerovac::prahValue() const { return SpEd_Prah->value(); }

void TMerovac::appendLog(const std::string& text) {
  const QString line = QString::fromStdString(text).replace("\r\n", "\n");
  // A batch run's lines reach the log each time the window paints: laid out one by one,
  // they would take longer than their pictures' steps.
  if (batchRunning()) {
    pendingLog_.append(line);
    return;
  }
  flushLog();
  Memo1->appendPlainText(line);
}

void TMerovac::scrollLog() {
  if (batchRunning()) {
    pendingScroll_ = true;
    return;
  }
  QScrollBar* bar = Memo1->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void TMerovac::clearLog() {
  pendingLog_.clear();
  Memo1->clear();
}

int TMerovac::itemIndex() const { return RadioGroup1->itemIndex(); }

void TMerovac::setItemIndex(int index) {
  if (index == RadioGroup1->itemIndex()) return;
  RadioGroup1->setItemIndex(index);
  RadioGroup1Click();
}

void TMerovac::setLabelCaption(const std::string& text) {
  Label1->setText(QString::fromStdString(text));
  Label1->adjustSize();
}

void TMerovac::pictureRendered() {
  const int stage = itemIndex();
  if (stage >= 0) shown_ = {stage, pipeline_.state().stagePath(stage), std::nullopt, pipeline_.picture().changes()};
  // A batch run shows the picture each time it lets the window paint (batchProgress).
  if (!batchRunning()) showPicture();
}
