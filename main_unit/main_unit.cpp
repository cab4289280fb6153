#include "main_unit/main_unit.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>

#include "advice/advice.hpp"
#include "formats/settings.hpp"
#include "konv_unit/form_controls.hpp"
#include "konv_unit/konv_unit.hpp"
#include "main_unit/file_list_box.hpp"
#include "main_unit/keyboard.hpp"
#include "main_unit/picture_saving.hpp"
#include "main_unit/picture_zoom.hpp"
#include "main_unit/radio_group.hpp"
#include "main_unit/results_window.hpp"
#include "merovac_version.hpp"
#include "platform/error.hpp"
#include "platform/folders.hpp"
#include "platform/utf8_path.hpp"
#include "report/csv_table.hpp"
#include "report/html_report.hpp"
#include "report/quality_text.hpp"
#include "report/summary.hpp"
#include "report/xlsx_table.hpp"

namespace {

constexpr char formCaption[] = "Merovac";

// The list's folder before one is chosen or stored: the installed samples when the program
// runs from its installation, else those of the source tree.
std::string initialFolder() {
  const std::filesystem::path installed =
      merovac::pathFromUtf8(QCoreApplication::applicationDirPath().toStdString()) /
      MEROVAC_SAMPLES_FROM_BINDIR;
  std::error_code ignored;
  if (std::filesystem::is_directory(installed, ignored))
    return merovac::utf8FromPath(installed.lexically_normal());
  return merovac::withSystemSeparators(MEROVAC_SOURCE_SAMPLES_DIR);
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width) {
  return placed(new QPushButton(caption, parent), name, left, top, width, 25);
}

// Where Calibri is missing (most systems but Windows), Carlito has its metrics; else any
// sans-serif face.
QFont calibri(int pixelSize) {
  QFont font;
  font.setFamilies({"Calibri", "Carlito"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  return font;
}

// A path from Qt's dialogs, which give "/" on every system, with the system's own separator,
// so that the paths shown and joined from it use one kind.
std::string programPath(const QString& qtPath) {
  return QDir::toNativeSeparators(qtPath).toStdString();
}

// The file name of a path, in either separator.
std::string fileNameOf(const std::string& path) {
  return merovac::utf8FromPath(merovac::pathFromUtf8(path).filename());
}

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

// The results as the tables take them: the scale the user set in the results window
// overrides each file's own, as the command line's option does.
std::vector<merovac::FileReport> withScale(std::vector<merovac::FileReport> reports,
                                           std::optional<double> scale) {
  if (scale)
    for (merovac::FileReport& report : reports)
      report.scale = merovac::PixelScale{*scale, merovac::ScaleSource::Option};
  return reports;
}

}  // namespace

TMerovac::TMerovac(ErrorReport errorReport)
    : errorReport_(errorReport),
      separators_(merovac::detectNumberSeparators()),
      pipeline_(*this, separators_.decimal),
      adviceFinder_(std::make_unique<merovac::AdviceFinder>()) {
  // The spin boxes show the separator the log, the settings and the kernel grids use. Qt
  // knows locales the C library may lack; where the two disagree the program uses ".".
  if (QLocale().decimalPoint() != QString::fromStdString(separators_.decimal))
    setLocale(QLocale::c());
  buildForm();
  wireEvents();
  SelectDirectoryDialog1 = [this] { return chooseFolder(); };
  SavePictureDialog1 = [this] { return chooseSaveName(); };
  SaveResultsDialog = [this](const std::string& caption, const std::string& filter,
                             const std::string& name) {
    const std::string suggested = merovac::utf8FromPath(
        merovac::pathFromUtf8(FileListBox1->directory()) / merovac::pathFromUtf8(name));
    return programPath(QFileDialog::getSaveFileName(this, QString::fromStdString(caption),
                                                    QString::fromStdString(suggested),
                                                    QString::fromStdString(filter)));
  };
  OpenInBrowser = [](const std::string& path) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
      throw merovac::Error("Unable to open \"" + path + "\" in the browser");
  };
  handle([this] { FormCreate(); });
}

TMerovac::~TMerovac() { handle([this] { FormDestroy(); }); }

void TMerovac::buildForm() {
  setObjectName(formCaption);
  setWindowTitle(formCaption);
  setGeometry(347, 134, 1000, 725);
  setAcceptDrops(true);
  setWindowState(Qt::WindowMaximized);

  auto* client = new QWidget(this);
  auto* layout = new QHBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(client);

  panelScroll = new QScrollArea(client);
  panelScroll->setObjectName("panelScroll");
  panelScroll->setFrameShape(QFrame::NoFrame);
  panelScroll->setFocusPolicy(Qt::NoFocus);
  panelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  panelScroll->setWidgetResizable(true);
  layout->addWidget(panelScroll);
  Panel1 = new QWidget;
  Panel1->setObjectName("Panel1");
  Panel1->setFixedWidth(264);

  // Created in tab order.
  FileListBox1 = placed(new FileListBox(Panel1), "FileListBox1", 8, 72, 248, 248);
  Memo1 = placed(new QPlainTextEdit(Panel1), "Memo1", 8, 488, 248, 208);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Tab moves on to the next control, as everywhere else in the window.
  Memo1->setTabChangesFocus(true);
  Btn_DirSelect = button(Panel1, "Btn_DirSelect", "Vyber složku", 8, 8, 248);
  Edit_Dir = placed(new QLineEdit(Panel1), "Edit_Dir", 8, 40, 248, 23);
  Edit_Dir->setReadOnly(true);
  Btn_LPFilter = button(Panel1, "Btn_LPFilter", "Low-pass filter 1", 71, 328, 152);
  Btn_Grad = button(Panel1, "Btn_Grad", "Gradient", 71, 352, 152);
  Btn_Prahovani = button(Panel1, "Btn_Prahovani", "Prahování a identifikace", 71, 400, 152);
  Btn_Analyze = button(Panel1, "Btn_Analyze", "Dokonči (MNČ)", 71, 424, 152);
  // Its entries sit beside the step buttons, whose rows are 24 pixels apart.
  RadioGroup1 = placed(new RadioGroup(Panel1, merovac::StageCount, 328 + 12 - 312, 24),
                       "RadioGroup1", 224, 312, 32, 137);
  RadioGroup1->setFont(calibri(11));
  Btn_LPfilter2 = button(Panel1, "Btn_LPfilter2", "Low-pass filter 2", 71, 376, 152);
  SpEd_Prah = placed(new SpinEdit(Panel1), "SpEd_Prah", 8, 400, 61, 23);
  SpEd_Prah->setRange(0, 255);
  SpEd_Prah->setSingleStep(1);
  fitToWidestValue(SpEd_Prah);
  Btn_Davka = button(Panel1, "Btn_Davka", "Analyzuj vybrané soubory", 101, 456, 155);
  FSpEd_LPF1 = parameterEdit(Panel1, "FSpEd_LPF1", 8, 328, 61);
  FSpEd_LPF2 = parameterEdit(Panel1, "FSpEd_LPF2", 8, 376, 61);
  Btn_ViewKonv = button(Panel1, "Btn_ViewKonv", "Konv. jádra", 8, 456, 75);
  Button1 = button(Panel1, "Button1", "SavePic", 85, 696, 75);
  Button1->setVisible(false);
  makeRoomForParameters();
  labelTheForm();
  // A file dropped anywhere on the window opens it, the text fields included.
  for (QWidget* field : std::initializer_list<QWidget*>{Memo1, Edit_Dir, FSpEd_LPF1, FSpEd_LPF2, SpEd_Prah}) {
    field->setAcceptDrops(false);
    for (QWidget* part : field->findChildren<QWidget*>()) part->setAcceptDrops(false);
  }
  // The log takes the height left below the buttons, at least its own; a lower screen
  // scrolls the panel.
  Panel1->setMinimumHeight(Memo1->geometry().bottom() + 1 + 8);
  Panel1->installEventFilter(this);
  panelScroll->setWidget(Panel1);
  panelScroll->setFixedWidth(Panel1->width() + panelScroll->verticalScrollBar()->sizeHint().width());

  ScrollBox1 = new QScrollArea(client);
  ScrollBox1->setObjectName("ScrollBox1");
  layout->addWidget(ScrollBox1, 1);
  // The area grows with the picture; Label1 lies on it over the picture's top-left corner
  // and so scrolls with it.
  auto* pictureArea = new QWidget;
  ScrollBox1->setWidget(pictureArea);
  ScrollBox1->setWidgetResizable(true);
  Image1 = placed(new QLabel(pictureArea), "Image1", 0, 0, 90, 90);
  Label1 = placed(new QLabel(pictureArea), "Label1", 7, 7, 50, 23);
  Label1->setFont(calibri(19));
  QPalette lime = Label1->palette();
  lime.setColor(QPalette::WindowText, QColor(0, 255, 0));
  Label1->setPalette(lime);
  Label1->raise();

  // The batch run shows its progress there, over the last measurement's verdict.
  verdict_ = new QLabel(statusBar());
  verdict_->setObjectName("verdict");
  statusBar()->addWidget(verdict_, 1);
  auto* zoomLevel = new QLabel(statusBar());
  zoomLevel->setObjectName("zoomLevel");
  zoomLevel->setToolTip("Zvětšení obrázku: kolečko myši, Ctrl + a Ctrl −, Ctrl 0 celý obrázek; tažením posun");
  statusBar()->addPermanentWidget(zoomLevel);
  zoom_ = new PictureZoom(ScrollBox1, Image1, zoomLevel);
  stopButton = new QPushButton("Přerušit", statusBar());
  stopButton->setObjectName("stopButton");
  stopButton->setToolTip("Ukončí dávku po právě měřeném obrázku (Esc)");
  statusBar()->addPermanentWidget(stopButton);
  stopButton->hide();
  resultsWindow = new ResultsWindow(this, separators_.decimal);
  addDockWidget(Qt::RightDockWidgetArea, resultsWindow);
  updateResultActions();
  focusFrame_ = new FocusFrame(this);
  enterKeys_ = new EnterPressesButtons(this);
  enterKeys_->install(this);
  FileListBox1->setDirectory(initialFolder());
}

// The parameter boxes are as wide as their widest value needs in the toolkit's font; where
// that is more than the form's 61 pixels, the step buttons, the selector and the panel's
// right edge move right by the difference, so that the rows stay as they are.
void TMerovac::makeRoomForParameters() {
  constexpr int formWidth = 61;
  const std::initializer_list<QAbstractSpinBox*> boxes{FSpEd_LPF1, FSpEd_LPF2, SpEd_Prah};
  int width = formWidth;
  for (const QAbstractSpinBox* box : boxes) width = std::max(width, box->width());
  for (QAbstractSpinBox* box : boxes) box->resize(width, box->height());
  const int extra = width - formWidth;
  if (extra <= 0) return;
  using Widgets = std::initializer_list<QWidget*>;
  for (QWidget* moved : Widgets{Btn_LPFilter, Btn_Grad, Btn_LPfilter2, Btn_Prahovani, Btn_Analyze,
                                RadioGroup1, Btn_Davka})
    moved->move(moved->x() + extra, moved->y());
  for (QWidget* widened : Widgets{Btn_DirSelect, Edit_Dir, FileListBox1, Memo1})
    widened->resize(widened->width() + extra, widened->height());
  Panel1->setFixedWidth(Panel1->minimumWidth() + extra);
}

// Tooltips where the form has no caption: the number boxes with their ranges, the stage
// selector's entries, the kernel button.
void TMerovac::labelTheForm() {
  const QString d = QString::fromStdString(separators_.decimal);
  FSpEd_LPF1->setToolTip("Parametr low-pass filtru 1 (0" + d + "01 až 999)");
  FSpEd_LPF2->setToolTip("Parametr low-pass filtru 2 (0" + d + "01 až 999)");
  SpEd_Prah->setToolTip("Práh pro prahování a identifikaci (0 až 255)");
  const char* stages[] = {"Low-pass filter 1", "Gradient", "Low-pass filter 2",
                          "Prahování a identifikace", "Výsledek"};
  const QList<QRadioButton*> entries = RadioGroup1->findChildren<QRadioButton*>();
  for (int stage = 0; stage < int(entries.size()); ++stage)
    entries[stage]->setToolTip(QString::fromUtf8(stages[stage]));
  Btn_ViewKonv->setToolTip("Konvoluční jádra obou low-pass filtrů a jejich parametry");
}

void TMerovac::wireEvents() {
  onClick(Btn_DirSelect, &TMerovac::Btn_DirSelectClick, Cursor::Normal);
  connect(FileListBox1, &FileListBox::mouseClicked, this, [this] {
    handle([this] {
      if (FileListBox1->reevaluate()) FileListBox1Change();
      FileListBox1Click();
    });
  });
  connect(FileListBox1, &FileListBox::keyReleased, this, [this] {
    handle([this] {
      if (FileListBox1->reevaluate()) FileListBox1Change();
    });
  });
  onClick(Btn_LPFilter, &TMerovac::Btn_LPFilterClick, Cursor::Busy);
  onClick(Btn_Grad, &TMerovac::Btn_GradClick, Cursor::Busy);
  onClick(Btn_LPfilter2, &TMerovac::Btn_LPfilter2Click, Cursor::Busy);
  onClick(Btn_Prahovani, &TMerovac::Btn_PrahovaniClick, Cursor::Busy);
  onClick(Btn_Analyze, &TMerovac::Btn_AnalyzeClick, Cursor::Busy);
  onClick(Btn_Davka, &TMerovac::Btn_DavkaClick, Cursor::Responsive);
  connect(RadioGroup1, &RadioGroup::itemClicked, this, [this] { handle([this] { RadioGroup1Click(); }); });
  onClick(Btn_ViewKonv, &TMerovac::Btn_ViewKonvClick, Cursor::Normal);
  onClick(Button1, &TMerovac::Button1Click, Cursor::Normal);
  connect(SpEd_Prah, &QSpinBox::valueChanged, this, &TMerovac::SpEd_PrahChange);
  connect(stopButton, &QPushButton::clicked, this, &TMerovac::stopBatch);
  const auto onResults = [this](QPushButton* button, void (TMerovac::*action)()) {
    connect(button, &QPushButton::clicked, this, [this, action] { handle([this, action] { (this->*action)(); }); });
  };
  onResults(resultsWindow->saveCsv, &TMerovac::saveBatchCsv);
  onResults(resultsWindow->saveXlsx, &TMerovac::saveBatchXlsx);
  onResults(resultsWindow->saveReport, &TMerovac::saveBatchReport);
  onResults(resultsWindow->openReport, &TMerovac::openBatchReport);
  onResults(resultsWindow->savePicture, &TMerovac::Button1Click);
  connect(resultsWindow, &ResultsWindow::reportChosen, this,
          [this](int row) { handle([this, row] { showResult(row); }); });
  connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this, &TMerovac::stopBatch);
  const auto shortcut = [this](std::initializer_list<QKeySequence> keys, void (PictureZoom::*action)()) {
    for (const QKeySequence& key : keys)
      connect(new QShortcut(key, this), &QShortcut::activated, zoom_, action);
  };
  shortcut({Qt::CTRL | Qt::Key_Plus, Qt::CTRL | Qt::Key_Equal,
            QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)},
           &PictureZoom::zoomIn);
  shortcut({Qt::CTRL | Qt::Key_Minus, QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)},
           &PictureZoom::zoomOut);
  shortcut({Qt::CTRL | Qt::Key_0, QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0)}, &PictureZoom::fit);
  connect(new QShortcut(Qt::Key_F5, this), &QShortcut::activated, this,
          [this] { handle([this] { rereadFolder(); }); });
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QPlainTextEdit::customContextMenuRequested, this, [this](const QPoint& at) {
    const std::unique_ptr<QMenu> menu(logContextMenu());
    menu->exec(Memo1->viewport()->mapToGlobal(at));
  });
}

void TMerovac::onClick(QPushButton* button, void (TMerovac::*handler)(), Cursor cursor) {
  connect(button, &QPushButton::clicked, this,
          [this, handler, cursor] { handle([this, handler] { (this->*handler)(); }, cursor); });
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
  if (failure) {
    showVerdict({});
    reportError(*failure);
  }
}

void TMerovac::reportError(const std::string& message) {
  reportedErrors_.push_back(message);
  if (errorReport_ == ErrorReport::MessageBox)
    QMessageBox::critical(this, formCaption, QString::fromStdString(message));
}

void TMerovac::showPicture() {
  const merovac::Picture& picture = pipeline_.picture();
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

void TMerovac::setListDirectory(const std::string& folder) {
  if (FileListBox1->setDirectory(folder)) FileListBox1Change();
}

std::string TMerovac::chooseFolder() {
  return programPath(QFileDialog::getExistingDirectory(this, {}, QString::fromStdString(directory())));
}

std::string TMerovac::chooseSaveName() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({"Portable Network Graphic (*.png)", "Bitmaps (*.bmp)",
                         "Joint Picture Expert Group (*.jpeg *.jpg *.jpe *.jfif)",
                         "Tagged Image File Format (*.tif *.tiff)"});
  dialog.setDirectory(QString::fromStdString(FileListBox1->directory()));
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
  merovac::writeSettings(settingsFile,
                         {FSpEd_LPF1->value(), FSpEd_LPF2->value(), SpEd_Prah->value(),
                          FileListBox1->directory(), resultsWindow->scale()},
                         separators_);
  settingsFile.save(merovac::settingsFileName);
}

void TMerovac::Btn_DirSelectClick() {
  const std::string folder = SelectDirectoryDialog1();
  if (!folder.empty()) openFolder(folder);
}

void TMerovac::openFolder(const std::string& folder) {
  if (folder != directory()) showVerdict({});
  setWindowTitle(QString::fromStdString(folder));
  Edit_Dir->setText(QString::fromStdString(folder));
  setListDirectory(folder);
}

void TMerovac::openPath(const std::string& given) {
  if (batchRunning()) return;
  const std::string path = merovac::withSystemSeparators(given);
  const QFileInfo info(QString::fromStdString(path));
  if (info.isDir()) {
    openFolder(programPath(info.absoluteFilePath()));
    return;
  }
  if (!info.isFile()) throw merovac::Error("Unable to open file \"" + path + "\"");
  openFolder(programPath(info.absolutePath()));
  const QList<QListWidgetItem*> entries = FileListBox1->findItems(info.fileName(), Qt::MatchExactly);
  if (entries.isEmpty())
    throw merovac::Error("\"" + path + "\" is not a picture the list shows (*.png, *.bmp, *.jpg)");
  // As the user's click on the entry picks it.
  FileListBox1->setCurrentItem(entries.first(), QItemSelectionModel::ClearAndSelect);
  FileListBox1->scrollToItem(entries.first());
  if (FileListBox1->reevaluate()) FileListBox1Change();
  FileListBox1Click();
}

void TMerovac::openArguments(const QStringList& arguments) {
  if (arguments.isEmpty()) return;
  handle([&] {
    if (arguments.size() > 1)
      throw merovac::Error("merovac takes one picture or folder to open, not " +
                           std::to_string(arguments.size()) + " arguments");
    openPath(arguments.first().toStdString());
  });
}

void TMerovac::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!batchRunning() && urls.size() == 1 && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TMerovac::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (batchRunning() || urls.size() != 1 || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  const std::string path = programPath(urls.first().toLocalFile());
  handle([this, path] { openPath(path); });
}

void TMerovac::FileListBox1Change() {
  showVerdict({});
  merovac::PipelineState& state = pipeline_.state();
  const int n = selectedFileCount();
  if (n == 1) {
    const std::string path = pipeline_.pathInDirectory(firstSelectedFileText());
    setWindowTitle(QString::fromStdString(path));
    setLabelCaption(path);
    state.CurrentFile = path;
    pipeline_.picture().loadFromFile(path);
  } else {
    setWindowTitle(QString::fromStdString(directory()));
    setLabelCaption("Vybráno " + std::to_string(n) + " souborů");
    state.CurrentFile.clear();
    // With several entries selected this shows the one holding the focus. Where no entry of
    // a list of pictures holds it (after a refill), there is nothing to show; an empty list
    // has no picture to load.
    const std::string focused = FileListBox1->currentFileName();
    if (focused.empty() && fileCount() > 0)
      pipeline_.picture().clear();
    else
      pipeline_.picture().loadFromFile(focused);
  }
  setItemIndex(-1);
}

void TMerovac::FileListBox1Click() { FileListBox1Change(); }

// Each step clears the status line: a verdict is shown only by the step that measured it.
void TMerovac::runStep(void (merovac::Pipeline::*step)()) {
  showVerdict({});
  (pipeline_.*step)();
}
void TMerovac::Btn_LPFilterClick() { runStep(&merovac::Pipeline::lowPassFilter1); }
void TMerovac::Btn_GradClick() { runStep(&merovac::Pipeline::gradient); }
void TMerovac::Btn_LPfilter2Click() { runStep(&merovac::Pipeline::lowPassFilter2); }
void TMerovac::Btn_PrahovaniClick() { runStep(&merovac::Pipeline::thresholdAndIdentify); }
void TMerovac::Btn_AnalyzeClick() {
  const merovac::PipelineState& state = pipeline_.state();
  const std::string measured = state.File_Prah;
  stepLines_.clear();
  runStep(&merovac::Pipeline::edgeLinesAndWidth);
  if (measured.empty()) return;  // no threshold stage: nothing was measured
  // A refusal's reasons are its lines after the path, as a batch block has them after the name.
  std::vector<std::string> block{measured};
  for (const std::string& line : stepLines_)
    if (line.rfind("Málo bodů", 0) == 0) block.push_back(line);
  addResult(merovac::reportOfFile(measured, pipeline_, block, std::nullopt, true));
  if (!state.StepFailed) showVerdict(measurementStatus(results_.reports.back()));
}

std::string TMerovac::measurementStatus(const merovac::FileReport& report) const {
  std::string text = report.status == merovac::FileStatus::Measured
                         ? merovac::widthStatusLine(report.measurement, report.advice, separators_.decimal)
                         : merovac::reasonsText(report);
  // The chain lets a step run on an earlier picture's stage: say whose result it is.
  if (report.path != pipeline_.state().CurrentFile)
    text = "Výsledek patří k obrázku " + fileNameOf(report.path) + " – " + text;
  return text;
}

void TMerovac::Btn_DavkaClick() {
  if (batchRunning()) return;  // the controls are off during a run; nothing starts a second one
  showVerdict({});
  stopRequested_ = false;
  batchStarted_ = false;
  setWorkEnabled(false);
  struct Restore {
    TMerovac& window;
    ~Restore() { window.setWorkEnabled(true); }
  } restore{*this};
  pipeline_.batch();
  // Nothing selected: no run, and the last run's results stay.
  if (batchStarted_) showVerdict(batchSummary());
  updateResultActions();
}

std::string TMerovac::batchSummary() const {
  merovac::RunSummary summary;
  for (std::size_t row = batch_.firstRow; row < results_.reports.size(); ++row)
    summary.add(results_.reports[row]);
  std::string text = "změřeno: " + std::to_string(summary.measured()) +
                     " (podezřelé: " + std::to_string(summary.suspect()) +
                     "), odmítnuto: " + std::to_string(summary.refused()) +
                     ", chyba: " + std::to_string(summary.failed());
  if (int(summary.pictures()) < batch_.selected)
    text = "Přerušeno po " + std::to_string(summary.pictures()) + " z " +
           std::to_string(batch_.selected) + " – " + text;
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
  stopButton->setVisible(!enabled);
}

void TMerovac::rereadFolder() {
  if (batchRunning()) return;
  if (FileListBox1->reread()) FileListBox1Change();
}

void TMerovac::closeEvent(QCloseEvent* event) {
  stopBatch();
  QMainWindow::closeEvent(event);
}

bool TMerovac::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Panel1 && event->type() == QEvent::Resize)
    Memo1->resize(Memo1->width(), Panel1->height() - Memo1->y() - 8);
  return QMainWindow::eventFilter(watched, event);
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
  savePicture(pipeline_.picture(), path);
}

// The threshold is read when the threshold step runs; its change does nothing.
void TMerovac::SpEd_PrahChange() {}

// The last batch run's results

QMenu* TMerovac::logContextMenu() {
  QMenu* menu = Memo1->createStandardContextMenu();
  menu->addSeparator();
  const bool hasRun = !results_.reports.empty() && !batchRunning();
  const auto add = [&](const char* text, void (TMerovac::*action)(), bool enabled) {
    QAction* item = menu->addAction(QString::fromUtf8(text));
    item->setEnabled(enabled);
    connect(item, &QAction::triggered, this, [this, action] { handle([this, action] { (this->*action)(); }); });
  };
  add("Uložit výsledky (CSV)…", &TMerovac::saveBatchCsv, hasRun);
  add("Uložit výsledky (Excel)…", &TMerovac::saveBatchXlsx, hasRun && merovac::xlsxAvailable());
  add("Uložit zprávu (HTML)…", &TMerovac::saveBatchReport, hasRun);
  add("Otevřít zprávu v prohlížeči", &TMerovac::openBatchReport,
      hasRun && !results_.reportPath.empty());
  menu->addSeparator();
  add("O programu…", &TMerovac::showAbout, true);
  return menu;
}

std::string TMerovac::chooseResultsFile(const char* caption, const char* filter, const char* name) {
  if (results_.reports.empty()) return {};
  const std::string path = SaveResultsDialog(caption, filter, name);
  // Saving the results never replaces one of their pictures.
  if (!path.empty()) merovac::refuseAPictureAsOutput(path, results_.reports);
  return path;
}

void TMerovac::saveBatchCsv() {
  const std::string path = chooseResultsFile("Uložit výsledky (CSV)", "CSV (*.csv)", "vysledky.csv");
  if (!path.empty()) merovac::writeCsvFile(path, withScale(results_.reports, resultsWindow->scale()));
}

void TMerovac::saveBatchXlsx() {
  const std::string path = chooseResultsFile("Uložit výsledky (Excel)", "Excel (*.xlsx)", "vysledky.xlsx");
  if (!path.empty()) merovac::writeXlsxFile(path, withScale(results_.reports, resultsWindow->scale()));
}

void TMerovac::saveBatchReport() {
  const std::string path = chooseResultsFile("Uložit zprávu (HTML)", "HTML (*.html *.htm)", "zprava.html");
  if (path.empty()) return;
  merovac::writeReportFile(path, {results_.parameters, separators_.decimal},
                           withScale(results_.reports, resultsWindow->scale()));
  results_.reportPath = path;
  updateResultActions();
}

void TMerovac::openBatchReport() {
  if (!results_.reportPath.empty()) OpenInBrowser(results_.reportPath);
}

void TMerovac::showAbout() {
  QMessageBox::about(this, "O programu",
                     QString("Merovac %1\nMěří šířku vlákna na snímku.")
                         .arg(QString::fromUtf8(merovac::versionText().data(), qsizetype(merovac::versionText().size()))));
}

void TMerovac::updateResultActions() {
  const bool hasRows = !results_.reports.empty() && !batchRunning();
  for (QPushButton* button : {resultsWindow->saveCsv, resultsWindow->saveReport}) button->setEnabled(hasRows);
  resultsWindow->saveXlsx->setEnabled(hasRows && merovac::xlsxAvailable());
  resultsWindow->openReport->setEnabled(hasRows && !results_.reportPath.empty());
  resultsWindow->savePicture->setEnabled(!batchRunning());
}

void TMerovac::addResult(merovac::FileReport report) {
  if (results_.reports.empty()) results_.parameters = {lpf1Value(), lpf2Value(), prahValue()};
  // A suspect or refused picture gets the setting that would measure it, where one does.
  const bool doubtful = report.status == merovac::FileStatus::Refused ||
                        (report.status == merovac::FileStatus::Measured &&
                         merovac::verdictOf(report.measurement) != merovac::Verdict::Ok);
  if (doubtful) {
    const std::filesystem::path file = merovac::pathFromUtf8(report.path);
    report.advice = adviceFinder_->find(merovac::utf8FromPath(file.parent_path()),
                                        merovac::utf8FromPath(file.filename()), lpf1Value(),
                                        lpf2Value(), prahValue(), merovac::ownOuterWidth(report.measurement));
  }
  std::vector<std::uint32_t> marks;
  // The file's own scale, from the header its steps read last.
  const merovac::Picture& picture = pipeline_.picture();
  if (report.status == merovac::FileStatus::Measured && picture.loadedPath() == report.path)
    report.scale = merovac::bmpScale(picture.loadedFileBytes());
  if (report.status == merovac::FileStatus::Measured) {
    const merovac::PipelineState& state = pipeline_.state();
    const auto [W, H] = state.StageSize[merovac::StageMNC];
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (state.Data_Marks(x, y) != 0) marks.push_back(std::uint32_t(y) * std::uint32_t(W) + std::uint32_t(x));
  }
  results_.reports.push_back(std::move(report));
  results_.marks.push_back(std::move(marks));
  resultsWindow->addRow(results_.reports.back(), int(results_.reports.size() - 1));
  updateResultActions();
}

void TMerovac::showResult(int row) {
  if (batchRunning() || row < 0 || std::size_t(row) >= results_.reports.size()) return;
  const merovac::FileReport& report = results_.reports[std::size_t(row)];
  showVerdict({});
  merovac::Picture& picture = pipeline_.picture();
  // A file the chain could not read shows nothing; the others show as they are now.
  if (report.status == merovac::FileStatus::Failed)
    picture.clear();
  else
    picture.loadFromFile(report.path);
  // A picture changed since its measurement shows the marks that still fall on it.
  const std::size_t pixels = std::size_t(picture.width()) * std::size_t(picture.height());
  for (std::uint32_t cell : results_.marks[std::size_t(row)]) {
    if (cell >= pixels) continue;
    std::uint8_t* bgr = picture.buffer() + 3 * std::size_t(cell);
    bgr[0] = 0;
    bgr[1] = 0;
    bgr[2] = 255;
  }
  setLabelCaption(report.path);
  setItemIndex(-1);
  showVerdict(measurementStatus(report));
}

QString TMerovac::verdictText() const { return verdict_->text(); }

void TMerovac::showVerdict(const std::string& text) { verdict_->setText(QString::fromStdString(text)); }

// merovac::FrontEnd

std::string TMerovac::directory() const { return FileListBox1->directory(); }
int TMerovac::fileCount() const { return FileListBox1->count(); }
std::string TMerovac::fileText(int index) const {
  return FileListBox1->item(index)->text().toStdString();
}
bool TMerovac::isFileSelected(int index) const {
  return FileListBox1->item(index)->isSelected();
}
double TMerovac::lpf1Value() const { return FSpEd_LPF1->value(); }
double TMerovac::lpf2Value() const { return FSpEd_LPF2->value(); }
int TMerovac::prahValue() const { return SpEd_Prah->value(); }

void TMerovac::appendLog(const std::string& text) {
  if (pipeline_.state().BatchMode)
    batch_.block.push_back(text);
  else
    stepLines_.push_back(text);
  Memo1->appendPlainText(QString::fromStdString(text).replace("\r\n", "\n"));
}

void TMerovac::scrollLog() {
  QScrollBar* bar = Memo1->verticalScrollBar();
  bar->setValue(bar->maximum());
}

void TMerovac::clearLog() { Memo1->clear(); }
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

void TMerovac::pictureRendered() { showPicture(); }

void TMerovac::batchProgress(int done, int total) {
  // A run's results replace the last run's once it measures its first file.
  if (done == 0) {
    batchStarted_ = true;
    batch_ = BatchRun{{}, {}, total, 0};
    results_ = Results{};
    resultsWindow->clearRows();
    updateResultActions();
  }
  if (!stopRequested_) statusBar()->showMessage(QString("Soubor %1 z %2").arg(done + 1).arg(total));
  // Paints the window and takes the user's input: the controls that start work are off, so
  // only Esc, "Přerušit", the log and the view respond.
  QCoreApplication::processEvents();
}

void TMerovac::batchError(int, const std::string& message) { batch_.error = message; }

void TMerovac::batchFileDone(int) {
  addResult(merovac::reportOfFile(pipeline_.state().CurrentFile, pipeline_, batch_.block, batch_.error, true));
  batch_.block.clear();
  batch_.error.reset();
}
