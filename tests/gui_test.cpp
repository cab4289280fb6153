// The real main window and kernel dialog on the offscreen platform, driven through their
// controls as a user drives them.

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QAction>
#include <QHeaderView>
#include <QDockWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <type_traits>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "chain/headless_front_end.hpp"
#include "cli/cli_run.hpp"
#include "konv_unit/form_controls.hpp"
#include "picture_files/bmp_writer.hpp"
#include "settings/ini_file.hpp"
#include "settings/number_text.hpp"
#include "settings/settings.hpp"
#include "konv_unit/konv_unit.hpp"
#include "main_unit/czech_messages.hpp"
#include "main_unit/fibres_window.hpp"
#include "main_unit/file_list_box.hpp"
#include "main_unit/main_unit.hpp"
#include "main_unit/window_paths.hpp"
#include "main_unit/picture_saving.hpp"
#include "main_unit/qt_czech.hpp"
#include "main_unit/radio_group.hpp"
#include "main_unit/results_window.hpp"
#include "merovac_version.hpp"
#include "platform/error.hpp"
#include "platform/utf8_path.hpp"
#include "report/csv_table.hpp"
#include "report/quality_text.hpp"
#include "report/xlsx_table.hpp"
#include "tests/bmp_variants.hpp"
#include "tests/csv_test_reader.hpp"
#ifdef MEROVAC_MICROSCOPE_FORMATS
#include "tests/picture_file_writers.hpp"
#endif
#include "tests/zip_test_reader.hpp"
#include "tools/fibre_mat.hpp"
#include "tools/fibre_picture.hpp"

namespace {

namespace fs = std::filesystem;

// Expected texts and stored settings are built with this separator, so the tests hold on a system
// set to a decimal comma as well as on one set to a point.
const std::string decimal = merovac::detectNumberSeparators().decimal;

// A picture drawn by a function of (x, y) giving blue, green and red.
std::vector<std::uint8_t> drawn(int W, int H, const std::function<QRgb(int, int)>& colour) {
  std::vector<std::uint8_t> bgr(std::size_t(W) * H * 3);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const QRgb c = colour(x, y);
      std::uint8_t* p = &bgr[(std::size_t(y) * W + x) * 3];
      // The bytes go in as blue, green, red, top row first and without padding between rows.
      // asImage reads the same layout back with a stride of 3 * width, so a change here must be
      // made there too.
      p[0] = std::uint8_t(qBlue(c));
      p[1] = std::uint8_t(qGreen(c));
      p[2] = std::uint8_t(qRed(c));
    }
  return bgr;
}

// A fibre lying almost level across a picture (300 x 200 unless told), 0.3 of its height wide
// (60 pixels).
void writeFibre(const std::string& path, int W = 300, int H = 200) {
  // Noise is off and the axis runs through the middle of the picture, so the width to be measured
  // is known beforehand: 200 * 0.3 = 60 pixels at the default size, 1200 * 0.3 = 360 in a picture
  // 1200 high.
  merovac::samples::FibreLayout layout;
  layout.width = W;
  layout.height = H;
  layout.angleDegrees = 3.0;
  layout.fibreWidth = H * 0.3;
  layout.axisX = W / 2.0;
  layout.axisY = H / 2.0;
  layout.noise = 0.0;
  merovac::writeBmp24File(path, layout.width, layout.height, merovac::samples::drawFibre(layout).data());
}

void writeFlat(const std::string& path, int W, int H, QRgb colour) {
  merovac::writeBmp24File(path, W, H, drawn(W, H, [colour](int, int) { return colour; }).data());
}

QImage asImage(const merovac::Picture& picture) {
  // The QImage built below only wraps the picture's buffer. The conversion to another format makes
  // a copy, so the returned image stays as it is when the pipeline draws its next picture. An
  // empty picture gives a null image.
  if (picture.empty()) return {};
  return QImage(picture.buffer(), picture.width(), picture.height(), 3 * picture.width(),
                QImage::Format_BGR888)
      .convertToFormat(QImage::Format_RGB888);
}

QImage fileImage(const std::string& path) {
  // Every image to be compared is brought to RGB888, so that QCOMPARE judges the pixels and not
  // the way a file or a pixmap happens to store them.
  return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
}

// Through Qt, which takes the UTF-8 name on every system (a narrow stream on Windows would not).
std::string bytesOf(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// Byte 28 is the low byte of the bit count in a BMP's info header: 14 bytes of file header plus 14
// into the next one. Depths such as 8 and 24 fit in that byte, and at() throws when the file is
// shorter.
int bmpBitsPerPixel(const std::string& path) { return bytesOf(path).at(28); }

// Counts exact matches only, so the colours asked for must be ones the program paints unblended,
// such as its fills and the result's lines.
int countColour(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour ? 1 : 0;
  return count;
}

// The message of the Error that `action` raises, or "<no error>".
// What the chain keeps of its run, compared before and after work that must leave it alone:
// the stage records (planes, files, sizes), the marks, the label, the stage selector, the log
// and the chain's picture.
struct ChainSnapshot {
  std::vector<std::vector<float>> planes;
  std::vector<std::uint8_t> marks;
  std::vector<std::string> stageFiles;
  std::vector<std::pair<int, int>> stageSizes;
  std::string currentFile;
  bool stepFailed = false;
  QString label, log;
  int stage = -1;
  std::vector<std::uint8_t> picture;
  std::size_t resultRows = 0;
  bool operator==(const ChainSnapshot&) const = default;
};

ChainSnapshot snapshotOf(TMerovac& w) {
  const merovac::PipelineState& state = w.pipeline().state();
  ChainSnapshot shot;
  for (int stage = merovac::StageLPF1; stage <= merovac::StagePrah; ++stage) {
    const float* cells = state.stagePlane(stage).data();
    shot.planes.emplace_back(cells, cells + merovac::PlaneCells);
  }
  shot.marks.assign(state.Data_Marks.data(), state.Data_Marks.data() + merovac::PlaneCells);
  for (int stage = 0; stage < merovac::StageCount; ++stage) {
    shot.stageFiles.push_back(state.stagePath(stage));
    shot.stageSizes.emplace_back(state.StageSize[std::size_t(stage)].Width, state.StageSize[std::size_t(stage)].Height);
  }
  shot.currentFile = state.CurrentFile;
  shot.stepFailed = state.StepFailed;
  shot.label = w.Label1->text();
  shot.log = w.Memo1->toPlainText();
  shot.stage = w.itemIndex();
  const merovac::Picture& picture = w.pipeline().picture();
  shot.picture.assign(picture.buffer(), picture.buffer() + 3 * std::size_t(picture.width()) * picture.height());
  shot.resultRows = w.results().rows().size();
  return shot;
}

// The message of the Error that `action` raises, or "<no error>".
std::string errorOf(const std::function<void()>& action) {
  // Only merovac::Error is turned into text; any other exception passes on to the caller, so it
  // cannot be mistaken for the message a test expects.
  try {
    action();
  } catch (const merovac::Error& e) {
    return e.what();
  }
  return "<no error>";
}

// A pipeline without a window, run on one file with the default parameters.
std::vector<std::string> headlessAnalysis(const std::string& folder, const std::string& name) {
  // The same chain behind another front end. Its lines are what the window's log must show for the
  // same file, so the tests compare two runs and need no measured numbers written into them.
  merovac::HeadlessFrontEnd ui;
  merovac::Pipeline pipeline(ui, decimal);
  ui.attach(pipeline);
  ui.folder = folder;
  ui.setSelectedFiles({name});
  pipeline.runChain();
  return ui.lines;
}

QStringList toQt(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  return list;
}

// Runs `inside` on the modal window of type Modal once it is shown.
template <typename Modal>
void whenShown(std::function<void(Modal&)> inside) {
  // Call this before the click that opens the window. A modal window runs its own event loop
  // inside that click, and the test's next statement comes only after it is closed, so a timer has
  // to do the work. That is also why `inside` may capture the test's locals by reference: the
  // click returns after it has run.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, inside = std::move(inside)] {
    auto* modal = qobject_cast<Modal*>(QApplication::activeModalWidget());
    if (modal == nullptr) return;
    // Stopped before `inside` runs, because typing and clicking there process events, and another
    // tick would run the checks a second time.
    poll->stop();
    // The timer is still emitting the signal that runs this lambda, and the connection owns
    // `inside`, so the timer may be deleted only later.
    poll->deleteLater();
    inside(*modal);
    // A failed check inside leaves the window open: close it so that the test goes on.
    if (modal->isVisible()) modal->close();
  });
  poll->start(5);
}

// Whether a number box shows the whole of its text: the line edit keeps 2 pixels free on
// each side of it.
bool showsWholeText(const QAbstractSpinBox* box) {
  const auto* edit = box->findChild<QLineEdit*>();
  const int room = edit->contentsRect().marginsRemoved(edit->textMargins()).width() - 2 * 2;
  return edit->fontMetrics().horizontalAdvance(edit->text()) <= room;
}

// Types `text` over the whole content of a number box and confirms it with Enter.
void typeInto(QAbstractSpinBox* box, const QString& text) {
  // Ctrl+A selects the old text so that the first typed key replaces it. An empty text has no key
  // to do so, hence the Delete in that case.
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty())
    QTest::keyClick(box, Qt::Key_Delete);
  else
    QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}

}  // namespace

class GuiTest : public QObject {
  Q_OBJECT

 private:
  // Holds the tests' folders and is the current folder during the run, so the settings file lands
  // in it. It is declared before window_ and therefore destroyed after it: a window still open at
  // the end can write its settings while the folder exists.
  QTemporaryDir scratch_;
  // Taken before the tests change the current folder: under wine the source tree's path
  // names drive Z: only while the current folder is there.
  const QString sourceDir_ = QFileInfo(MEROVAC_SOURCE_DIR).absoluteFilePath();
  const QString artefactsDir_ = QFileInfo(MEROVAC_ARTEFACTS_DIR).absoluteFilePath();
  // The window of the running test. cleanup() destroys it; a test resets it earlier when it wants
  // to read what the closing wrote.
  std::unique_ptr<TMerovac> window_;

  // With RecordOnly the tests read errors from reportedErrors() and no message box stops the run.
  // The helpers that return a reference cannot use QVERIFY, whose bare return does not compile
  // there, so a window that never shows ends the run with qFatal.
  TMerovac& openWindow(TMerovac::ErrorReport report = TMerovac::ErrorReport::RecordOnly) {
    // The new window is built before the assignment destroys the old one. A test that wants the
    // old window's settings on the disk first has to reset window_ itself.
    window_ = std::make_unique<TMerovac>(report);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) qFatal("the window was not shown");
    return *window_;
  }

  // A shown window that takes the keyboard, as one a user has clicked into.
  TMerovac& activeWindow() {
    TMerovac& w = openWindow();
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w)) qFatal("the window did not become active");
    return w;
  }

  // A picture of the window, kept with the build's test artefacts, one per platform and scale.
  void saveArtefact(TMerovac& w, const char* name) {
    QDir().mkpath(artefactsDir_);
    // For example, "after_batch" on the offscreen platform gives window_after_batch_offscreen.png,
    // and at a scale of 1.5 window_after_batch_offscreen_x1.5.png, so runs on different platforms
    // do not overwrite each other's pictures.
    QString platform = QGuiApplication::platformName();
    if (w.devicePixelRatio() != 1.0) platform += QString("_x%1").arg(w.devicePixelRatio());
    const QString file = QString("%1/window_%2_%3.png").arg(artefactsDir_, name, platform);
    QVERIFY(w.grab().save(file));
  }

  // A fresh folder for one test, named in UTF-8, written with the system's separators as the
  // folder dialog gives it.
  std::string folder(const char* name) {
    const QString path = scratch_.path() + "/" + QString::fromUtf8(name);
    // Emptied first, so that a name used more than once, as "verdict" is in every round of its
    // loop, starts without the files of the round before.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return QDir::toNativeSeparators(path).toStdString();
  }

  void chooseFolder(TMerovac& w, const std::string& folder) {
    // The dialog is replaced by a function that answers at once, so the click runs the window's
    // own handling without a modal window. The replacement stays for later clicks; a test that
    // needs the real dialog again must keep it aside first.
    w.SelectDirectoryDialog1 = [folder] { return folder; };
    QTest::mouseClick(w.Btn_DirSelect, Qt::LeftButton);
  }

  void clickEntry(TMerovac& w, int row, Qt::KeyboardModifiers modifiers = {}) {
    FileListBox* list = w.FileListBox1;
    // The viewport is the widget that receives a list's mouse events, and visualItemRect gives the
    // entry's place in the viewport's coordinates. The row must exist and be scrolled into view,
    // or the click hits nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                      list->visualItemRect(list->item(row)).center());
  }

  void clickStage(TMerovac& w, int entry) {
    // findChildren returns the buttons in the order they were added to the group, so entry 0 is
    // the first low-pass filter and entry 4 the result.
    QTest::mouseClick(w.RadioGroup1->findChildren<QRadioButton*>().at(entry), Qt::LeftButton);
  }

  static void storeSettings(const std::string& text) {
    // Binary mode keeps the "\r\n" of the text as given; text mode on Windows would write one more
    // "\r". The file has to be there before openWindow(), since the tests expect the new window to
    // show its values.
    std::ofstream(merovac::settingsFileName, std::ios::binary) << text;
  }

  static merovac::Settings writtenSettings() {
    // Reads the file back with the program's own reader, so it is of use only after the window has
    // been closed and has written its values.
    return merovac::readSettings(merovac::IniFile::load(merovac::settingsFileName),
                                 merovac::detectNumberSeparators());
  }

  // The error of the window's closing handler, run ahead of its destruction.
  static std::string closingError(TMerovac& w) {
    // Calling the handler directly lets its exception be caught here. An empty result means that
    // it raised none, and then the comparison with the expected text fails.
    try {
      w.FormDestroy();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  static QStringList logOf(const TMerovac& w) {
    const QString text = w.Memo1->toPlainText();
    // Splitting an empty text gives a list of one empty string, so an empty log needs its own case
    // to count as no lines.
    return text.isEmpty() ? QStringList() : text.split('\n');
  }

  static QImage shown(const TMerovac& w) {
    // This is the picture as displayed, zoom included: at 100 % it equals asImage of the
    // pipeline's picture, at 125 % a picture of 1600 x 1200 comes back as 2000 x 1500.
    return w.Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
  }

  // A name in a folder as the window joins them: with the system's separator, also after a
  // folder that ends in one (a drive root).
  static std::string path(const std::string& folder, const char* name) {
    return folder + QDir::separator().toLatin1() + name;
  }

 private slots:
  void initTestCase() {
    // Called once, before the first test; init() and cleanup() are called around each test
    // function.
    QVERIFY(scratch_.isValid());
    // The settings file lies in the current folder.
    QVERIFY(QDir::setCurrent(scratch_.path()));
  }

  void init() {
    // Windows removes no read-only file: a test's read-only settings file is made writable first.
    std::error_code ignored;
    // The overload with an error code, because the file may be absent, as it is before the first
    // test, and the throwing one would end the test there.
    fs::permissions(merovac::settingsFileName, fs::perms::owner_write, fs::perm_options::add, ignored);
    // remove_all takes away whatever lies under the name, a file, a folder or a FIFO, as one of
    // the tests leaves each of them, and it is content when there is nothing.
    fs::remove_all(merovac::settingsFileName);
  }

  // Also called after a failed check, so no window is left open for the next test. The settings
  // written by this closing are removed again by the next init().
  void cleanup() { window_.reset(); }

  void startUpWithoutSettings() {
    TMerovac& w = openWindow();
    QCOMPARE(w.windowTitle(), QString("Merovac"));
    QVERIFY(w.windowState() & Qt::WindowMaximized);
    QCOMPARE(w.FSpEd_LPF1->value(), 1.0);
    QCOMPARE(w.FSpEd_LPF2->value(), 1.0);
    QCOMPARE(w.SpEd_Prah->value(), 42);
    QCOMPARE(w.FSpEd_LPF1->text(), QString("1") + QString::fromStdString(decimal) + "00");
    QVERIFY(w.Memo1->toPlainText().isEmpty());
    QVERIFY(w.Label1->text().isEmpty());
    QVERIFY(w.Edit_Dir->text().isEmpty() && w.Edit_Dir->isReadOnly());
    QCOMPARE(w.itemIndex(), -1);
    QVERIFY(w.Image1->pixmap().isNull());
    QVERIFY(w.reportedErrors().empty());
    // The samples: installed beside the program, else those of the source tree.
    QVERIFY2(QFileInfo::exists(QString::fromStdString(w.directory()) + "/fibre_0deg_w120.bmp"),
             w.directory().c_str());
    QVERIFY(w.fileCount() > 0);

    const merovac::PipelineState& state = w.pipeline().state();
    // An empty path means that the stage has no result, so a new window must not offer one for any
    // of the stages.
    for (int stage = 0; stage < merovac::StageCount; ++stage) QVERIFY(state.stagePath(stage).empty());
    QVERIFY(state.CurrentFile.empty() && !state.BatchMode && !state.StepFailed);

    const std::vector<std::pair<const char*, const char*>> buttons{
        {"Btn_DirSelect", "Vyber složku"},        {"Btn_LPFilter", "Low-pass filter 1"},
        {"Btn_Grad", "Gradient"},                 {"Btn_LPfilter2", "Low-pass filter 2"},
        {"Btn_Prahovani", "Prahování a identifikace"}, {"Btn_Analyze", "Dokonči (MNČ)"},
        {"Btn_Davka", "Analyzuj vybrané soubory"}, {"Btn_ViewKonv", "Konv. jádra"},
        {"Button1", "SavePic"}};
    for (const auto& [name, caption] : buttons) {
      auto* button = w.findChild<QPushButton*>(name);
      QVERIFY2(button != nullptr, name);
      QCOMPARE(button->text(), QString(caption));
      // Button1 exists but is hidden. Tests use its action through click(), which works on a
      // hidden button, where a simulated mouse click needs a visible one.
      QCOMPARE(button->isVisible(), std::string(name) != "Button1");
    }
    for (const char* name : {"Panel1", "FileListBox1", "Memo1", "Edit_Dir", "RadioGroup1",
                             "SpEd_Prah", "FSpEd_LPF1", "FSpEd_LPF2", "ScrollBox1", "Image1", "Label1"})
      QVERIFY2(w.findChild<QWidget*>(name) != nullptr, name);
    QCOMPARE(w.objectName(), QString("Merovac"));

    for (QDoubleSpinBox* edit : {w.FSpEd_LPF1, w.FSpEd_LPF2}) {
      QCOMPARE(edit->minimum(), 0.01);
      QCOMPARE(edit->maximum(), 999.0);
      QCOMPARE(edit->decimals(), 2);
    }
    QCOMPARE(w.SpEd_Prah->minimum(), 0);
    QCOMPARE(w.SpEd_Prah->maximum(), 255);

    // Five caption-less entries, one beside each step button, top to bottom.
    const QList<QRadioButton*> entries = w.RadioGroup1->findChildren<QRadioButton*>();
    QCOMPARE(entries.size(), 5);
    const QPushButton* steps[] = {w.Btn_LPFilter, w.Btn_Grad, w.Btn_LPfilter2, w.Btn_Prahovani,
                                  w.Btn_Analyze};
    for (int k = 0; k < 5; ++k) {
      QVERIFY(entries[k]->text().isEmpty() && !entries[k]->isChecked());
      // An entry's own geometry is relative to the radio group, so its centre is mapped to Panel1
      // before it is compared with the step button's. Two pixels of difference are let pass.
      const QPoint centre = entries[k]->mapTo(w.Panel1, entries[k]->rect().center());
      QVERIFY(std::abs(centre.y() - steps[k]->geometry().center().y()) <= 2);
    }
    // The label rides on the scrolled area, over the picture's corner.
    QCOMPARE(w.Label1->parentWidget(), w.ScrollBox1->widget());
    QCOMPARE(w.Image1->parentWidget(), w.ScrollBox1->widget());
    QCOMPARE(w.Label1->pos(), QPoint(7, 7));
  }

  // Calibri where the system has it, else the metric-compatible Carlito or a sans-serif face.
  void labelFontsAreCalibriOrAFallback() {
    TMerovac& w = openWindow();
    const QStringList families = QFontDatabase::families();
    for (const auto& [widget, pixels] : {std::pair<QWidget*, int>{w.Label1, 19}, {w.RadioGroup1, 11}}) {
      // QFontInfo tells which font is really used, QFont only which one was asked for. The family
      // found must be installed, and it must be Calibri when that is among them.
      const QFontInfo used(widget->font());
      QCOMPARE(used.pixelSize(), pixels);
      QVERIFY2(families.contains(used.family()), qPrintable(used.family()));
      if (families.contains("Calibri")) QCOMPARE(used.family(), QString("Calibri"));
    }
  }

  void settingsAreAppliedAndWrittenBack() {
    const std::string pictures = folder("stored");
    writeFlat(path(pictures, "a.bmp"), 120, 100, qRgb(0, 90, 0));
    // Written untidily on purpose: the section in lower case, spaces around an equals sign, a
    // threshold above its box's limit and no LPF2_const at all. Names must be found in any letter
    // case, 300 must become 255 and the missing value must take its default of 1.
    storeSettings("[hodnoty]\r\nLPF1_const=2" + decimal + "5\r\nPRAH = 300\r\nDir=" + pictures + "\r\n");
    TMerovac& w = openWindow();
    QVERIFY(w.reportedErrors().empty());
    QCOMPARE(w.FSpEd_LPF1->value(), 2.5);
    QCOMPARE(w.FSpEd_LPF2->value(), 1.0);
    QCOMPARE(w.SpEd_Prah->value(), 255);
    QCOMPARE(w.windowTitle().toStdString(), pictures);
    QCOMPARE(w.Edit_Dir->text().toStdString(), pictures);
    QCOMPARE(w.fileCount(), 1);
    QCOMPARE(w.selectedFileCount(), 0);
    QVERIFY(w.Image1->pixmap().isNull() && w.Label1->text().isEmpty());

    w.FSpEd_LPF2->setValue(7.25);
    // A folder whose name the file cannot hold: the stored folder stays, the rest is written.
    chooseFolder(w, folder("line\nbreak"));
    QCOMPARE(w.directory(), fs::path(scratch_.path().toStdString()) / "line\nbreak");
    // Closing the window writes the file, so what is read below comes from the controls: 255 where
    // 300 was stored, 7.25 for the value that had no line, and the old folder because the new one
    // was not storable.
    window_.reset();
    const merovac::Settings written = writtenSettings();
    QCOMPARE(written.lpf1, 2.5);
    QCOMPARE(written.lpf2, 7.25);
    QCOMPARE(written.prah, 255);
    QCOMPARE(written.dir, pictures);
  }

#ifdef _WIN32
  // A stored folder written with "/" and past the classic limit of 260 characters: shown,
  // listed, joined and written back with "\" only, its picture loaded.
  void aStoredFolderWithSlashesPastThePathLimitIsShownWithBackslashes() {
    std::string deep = folder("dlouh\xC3\xA1");  // dlouhá
    // Three levels of a backslash and 100 letters add 303 characters, which passes 260 however
    // short the scratch folder is. The last line of the test cuts the same 303 off to remove the
    // tree from its top.
    for (const char letter : {'a', 'b', 'c'}) deep += "\\" + std::string(100, letter);
    QVERIFY(QDir().mkpath(QString::fromStdString(deep)));
    writeFlat(path(deep, "a.bmp"), 120, 100, qRgb(0, 90, 0));
    std::string slashed = deep;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    storeSettings("[HODNOTY]\r\nDir=" + slashed + "\r\n");
    TMerovac& w = openWindow();
    QVERIFY(w.reportedErrors().empty());
    QCOMPARE(w.windowTitle().toStdString(), deep);
    QCOMPARE(w.Edit_Dir->text().toStdString(), deep);
    QCOMPARE(w.fileCount(), 1);
    clickEntry(w, 0);
    QCOMPARE(w.Label1->text().toStdString(), deep + "\\a.bmp");
    QVERIFY(w.reportedErrors().empty());
    QCOMPARE(shown(w).size(), QSize(120, 100));
    std::string opening;
    // openPath is called directly here, so its exception reaches the test instead of the window's
    // error report. The message must name the path with backslashes although it was given with
    // slashes.
    try {
      w.openPath(slashed + "/none.bmp");
    } catch (const std::exception& e) {
      opening = e.what();
    }
    QCOMPARE(opening, "Unable to open file \"" + deep + "\\none.bmp\"");
    window_.reset();
    QCOMPARE(writtenSettings().dir, deep);
    QVERIFY(QDir(QString::fromStdString(deep.substr(0, deep.size() - 303))).removeRecursively());
  }
#endif

  // A settings file that cannot be read: the error is shown, the controls measure with the
  // defaults (their minimums would fail), and the closing write leaves the file as it was.
  void unreadableSettingsLeaveTheDefaultsAndTheFile() {
    const std::string name = merovac::settingsFileName;
    const std::string quotedName = "\"" + name + "\"";
    const std::string utf16("\xFF\xFE[\0H\0]\0\r\0\n\0", 12);
    const struct {
      const char* what;
      std::function<void()> make;
      std::string error;
    } cases[] = {
        {"folder", [&] { fs::create_directory(name); }, "Unable to open file " + quotedName},
        {"UTF-16", [&] { storeSettings(utf16); },
         "Settings file " + quotedName + " is in UTF-16; settings are read as UTF-8 only"},
        {"over 1 MiB",
         [&] {
           storeSettings("[HODNOTY]\r\nprah=7\r\n");
           fs::resize_file(name, (std::uintmax_t(1) << 20) + 1);
         },
         "Settings file " + quotedName + " is larger than 1 MiB"},
#ifndef _WIN32
        {"FIFO", [&] { QCOMPARE(mkfifo(name.c_str(), 0644), 0); }, "Unable to open file " + quotedName},
#endif
    };
    for (const auto& c : cases) {
      init();
      c.make();
      const std::string before = fs::is_regular_file(name) ? bytesOf(name) : "";
      const fs::file_type type = fs::symlink_status(name).type();
      TMerovac& w = openWindow();
      QCOMPARE(w.reportedErrors(), std::vector<std::string>{czechMessage(c.error)});
      QVERIFY2(w.FSpEd_LPF1->value() == 1.0 && w.FSpEd_LPF2->value() == 1.0 &&
                   w.SpEd_Prah->value() == 42,
               c.what);
      QCOMPARE(closingError(w), "Settings are not saved: " + quotedName +
                            " could not be read at start and is left as it was");
      window_.reset();
      QVERIFY2(fs::symlink_status(name).type() == type, c.what);
      if (type == fs::file_type::regular) QVERIFY2(bytesOf(name) == before, c.what);
    }
    init();
  }

  // The closing write that would carry the file past the size it is read at is refused.
  void aRewritePastTheSizeLimitIsRefusedAtTheEnd() {
    const std::string head = "[HODNOTY]\r\n;";
    // The file is 1048566 bytes long, ten short of 1 MiB, so it can still be read, but the values
    // that the closing adds no longer fit. The semicolon makes the long filling a comment line,
    // which sets no value.
    const std::string stored = head + std::string(1048566 - head.size() - 2, 'x') + "\r\n";
    storeSettings(stored);
    TMerovac& w = openWindow();
    QVERIFY(w.reportedErrors().empty());
    QCOMPARE(closingError(w), std::string("Settings file \"MEMO.ini\" would grow larger than 1 MiB; it is "
                                  "left as it was"));
    window_.reset();
    QCOMPARE(bytesOf(merovac::settingsFileName), stored);
  }

  void storedValuesAreLimitedByTheControls() {
    // Each value lies outside its box's range: 0 is raised to 0.01, 5000 cut to 999 and -5 raised
    // to 0. The closing then stores the limited values, not those that were read.
    storeSettings("[HODNOTY]\r\nLPF1_const=0\r\nLPF2_const=5000\r\nprah=-5\r\n");
    TMerovac& w = openWindow();
    QCOMPARE(w.FSpEd_LPF1->value(), 0.01);
    QCOMPARE(w.FSpEd_LPF2->value(), 999.0);
    QCOMPARE(w.SpEd_Prah->value(), 0);
    window_.reset();
    const merovac::Settings written = writtenSettings();
    QCOMPARE(written.lpf1, 0.01);
    QCOMPARE(written.lpf2, 999.0);
    QCOMPARE(written.prah, 0);
  }

  void aSettingsFileThatCannotBeWrittenIsReportedAtTheEnd() {
    const std::string stored = "[HODNOTY]\r\nprah=7\r\n";
    storeSettings(stored);
    fs::permissions(merovac::settingsFileName,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // This test uses the message box because the error comes while the window is being destroyed,
    // when reportedErrors() can no longer be asked.
    TMerovac& w = openWindow(TMerovac::ErrorReport::MessageBox);
    QCOMPARE(w.SpEd_Prah->value(), 7);
    w.SpEd_Prah->setValue(8);
    QString reported;
    // Armed before the reset below: the box opens from inside the window's destruction, and
    // reset() returns only after it has been accepted.
    whenShown<QMessageBox>([&](QMessageBox& box) {
      reported = box.text();
      box.accept();
    });
    window_.reset();
    QCOMPARE(reported, QString("Unable to create file \"MEMO.ini\""));
    QCOMPARE(bytesOf(merovac::settingsFileName), stored);
  }

  void numberBoxesShowTheirWidestValuesBesideTheirButtons() {
    TMerovac& w = openWindow();
    w.FSpEd_LPF1->setValue(999);
    w.FSpEd_LPF2->setValue(999);
    w.SpEd_Prah->setValue(255);
    // The values set above give the longest texts the ranges allow, 999 with two decimals and the
    // three digits of 255. A larger range or more decimals would need wider boxes, and this test
    // would show it.
    const std::pair<QAbstractSpinBox*, QPushButton*> rows[] = {
        {w.FSpEd_LPF1, w.Btn_LPFilter}, {w.FSpEd_LPF2, w.Btn_LPfilter2}, {w.SpEd_Prah, w.Btn_Prahovani}};
    for (const auto& [box, step] : rows) {
      QVERIFY2(showsWholeText(box), qPrintable(box->objectName() + ": " + box->text()));
      // Box, step button and stage entry share a row, from left to right, and none may cover the
      // next one.
      QCOMPARE(box->y(), step->y());
      QVERIFY(box->geometry().right() < step->x());
      QVERIFY(step->geometry().right() < w.RadioGroup1->x());
    }
    for (const QWidget* right : std::initializer_list<QWidget*>{w.RadioGroup1, w.Btn_Davka, w.FileListBox1, w.Memo1})
      QVERIFY2(right->geometry().right() < w.Panel1->width(), qPrintable(right->objectName()));
  }

  // Typed text gives the number in it limited to the box's range; text that is no number,
  // the previous value.
  void typedValuesAreLimitedByTheControls() {
    TMerovac& w = openWindow();
    const QString d = QString::fromStdString(decimal);
    const struct {
      QAbstractSpinBox* box;
      QString typed;
      double value;
      QString shown;
    } cases[] = {
        {w.FSpEd_LPF1, "0", 0.01, "0" + d + "01"},      {w.FSpEd_LPF1, "5000", 999, "999" + d + "00"},
        {w.FSpEd_LPF1, "2" + d + "5", 2.5, "2" + d + "50"}, {w.FSpEd_LPF1, "abc", 3, "3" + d + "00"},
        {w.FSpEd_LPF2, "", 3, "3" + d + "00"},           {w.SpEd_Prah, "300", 255, "255"},
        {w.SpEd_Prah, "-5", 0, "0"},                     {w.SpEd_Prah, "", 3, "3"}};
    for (const auto& c : cases) {
      // The generic property sets whole-number and decimal boxes alike. Starting each case from 3
      // shows that text which is no number brings back the previous value: "abc" and an empty box
      // both end at 3.
      c.box->setProperty("value", 3);
      typeInto(c.box, c.typed);
      QCOMPARE(c.box->property("value").toDouble(), c.value);
      QCOMPARE(c.box->text(), c.shown);
    }

    whenShown<TKonvForm>([&](TKonvForm& dialog) {
      typeInto(dialog.FSpEd_Konv1, "5000");
      QCOMPARE(dialog.FSpEd_Konv1->value(), 999.0);
      QVERIFY(showsWholeText(dialog.FSpEd_Konv1));
      typeInto(dialog.FSpEd_Konv2, "0");
      QCOMPARE(dialog.FSpEd_Konv2->value(), 0.01);
      // With a parameter of 0.01 the centre's nearest neighbours weigh exp(-100), which is zero to
      // six decimals, so the whole weight stands in the middle cell.
      QCOMPARE(dialog.StrGrid_Konv2->item(4, 4)->text(), "1" + d + "000000");
      QTest::mouseClick(dialog.Btn_Konv1_OK, Qt::LeftButton);
    });
    QTest::mouseClick(w.Btn_ViewKonv, Qt::LeftButton);
    QCOMPARE(w.FSpEd_LPF1->value(), 999.0);
    QCOMPARE(w.FSpEd_LPF2->value(), 0.01);
  }

  // Every number box reads "2.5" and "2,5" as 2.5 whatever the locale's separator; a text
  // holding both is no number and leaves the previous value. The window's boxes in the
  // test's own locale, and boxes of both kinds under a comma and a point locale.
  void everyNumberBoxTakesBothSeparators() {
    TMerovac& w = openWindow();
    std::vector<std::pair<QString, QDoubleSpinBox*>> boxes{
        {"FSpEd_LPF1", w.FSpEd_LPF1}, {"FSpEd_LPF2", w.FSpEd_LPF2}, {"scaleBox", w.resultsWindow->scaleBox}};
    TKonvForm dialog(&w, merovac::detectNumberSeparators());
    boxes.emplace_back("FSpEd_Konv1", dialog.FSpEd_Konv1);
    boxes.emplace_back("FSpEd_Konv2", dialog.FSpEd_Konv2);
    QWidget holder;
    for (const QLocale& locale : {QLocale(QLocale::Czech, QLocale::Czechia), QLocale::c()}) {
      QDoubleSpinBox* parameter = parameterEdit(&holder, "parameter", 0, 0, 61);
      parameter->setLocale(locale);
      boxes.emplace_back("parameter " + locale.name(), parameter);
    }
    const struct {
      const char* typed;
      double value;
      bool pasted;  // at once: typed, "1.000" would already be refused its third decimal
    } cases[] = {{"2.5", 2.5, false},  {"2,5", 2.5, false},     {"0.35", 0.35, false},
                 {"0,35", 0.35, false}, {"1.000,5", 3.0, true}, {"7", 7.0, false}};
    for (const auto& [name, box] : boxes)
      for (const auto& c : cases) {
        box->setValue(3.0);
        if (c.pasted) {
          box->findChild<QLineEdit*>()->setText(c.typed);
          QTest::keyClick(box, Qt::Key_Return);
        } else {
          typeInto(box, c.typed);
        }
        QVERIFY2(box->value() == c.value, qPrintable(name + " typed " + c.typed + ": " + box->text()));
      }
  }

  void tabInTheLogMovesTheFocus() {
    TMerovac& w = openWindow();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.appendLog("log");
    w.Memo1->setFocus();
    // By default an editable text box takes Tab as a character. Here the log has to stay editable,
    // keep its text and still pass the focus on, which goes round to the first control.
    QTest::keyClick(w.Memo1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.Btn_DirSelect);
    QCOMPARE(w.Memo1->toPlainText(), QString("log"));
    QVERIFY(!w.Memo1->isReadOnly());
  }

  void fileDialogsSpeakCzech() {
    TMerovac& w = openWindow();
    // Opens a dialog, collects the captions of its buttons and rejects it, so that nothing is
    // chosen or saved. The "&" marks the letter for the keyboard and is not part of the caption,
    // so it is taken out.
    const auto buttonsOf = [](QPushButton* opener) {
      QStringList texts;
      whenShown<QFileDialog>([&](QFileDialog& dialog) {
        for (const QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons())
          texts << button->text().remove('&');
        dialog.reject();
      });
      // click() and not a mouse click, since one of the two openers, Button1, is hidden. It
      // returns when the dialog has been rejected, so the texts are complete by then.
      opener->click();
      return texts;
    };
    QCOMPARE(buttonsOf(w.Btn_DirSelect), QStringList({"Vybrat", "Zrušit"}));
    QCOMPARE(buttonsOf(w.Button1), QStringList({"Uložit", "Zrušit"}));
  }

  void eachStepButtonThroughTheChain() {
    const std::string pictures = folder("chain");
    const std::string fibre = path(pictures, "fibre.bmp");
    writeFibre(fibre);
    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    QCOMPARE(w.Label1->text().toStdString(), fibre);
    QCOMPARE(shown(w), fileImage(fibre));

    const std::pair<QPushButton*, int> steps[] = {{w.Btn_LPFilter, 0}, {w.Btn_Grad, 1},
                                                  {w.Btn_LPfilter2, 2}, {w.Btn_Prahovani, 3},
                                                  {w.Btn_Analyze, 4}};
    for (const auto& [button, stage] : steps) {
      QTest::mouseClick(button, Qt::LeftButton);
      QCOMPARE(toQt(w.reportedErrors()), QStringList());
      QCOMPARE(w.itemIndex(), stage);
      QVERIFY(w.RadioGroup1->findChildren<QRadioButton*>().at(stage)->isChecked());
      QCOMPARE(w.Label1->text().toStdString(), fibre);
      // The view shows exactly the pixels the step and the display wrote.
      QCOMPARE(shown(w), asImage(w.pipeline().picture()));
      if (stage < 4) QVERIFY(logOf(w).isEmpty());
      QCOMPARE(w.verdictText().isEmpty(), stage < 4);
      if (stage == 3) {
        QVERIFY(countColour(shown(w), qRgb(0, 0, 255)) > 100);
        QVERIFY(countColour(shown(w), qRgb(0, 255, 0)) > 100);
      }
    }
    const QStringList log = logOf(w);
    QCOMPARE(log, toQt(headlessAnalysis(pictures, "fibre.bmp")));
    QCOMPARE(log.size(), 9);
    QCOMPARE(log[0], QString("----------"));
    QCOMPARE(log[1].toStdString(), fibre);
    QVERIFY(log[8].startsWith("prumer vlakna: "));
    const double width = log[8].mid(15).replace(QString::fromStdString(decimal), ".").toDouble();
    QVERIFY2(std::abs(width - 60.0) < 3.0, qPrintable(log[8]));
    // The result: the file's own pixels with the red lines over them.
    const QImage result = shown(w);
    QCOMPARE(result.size(), QSize(300, 200));
    QVERIFY(countColour(result, qRgb(255, 0, 0)) >= 600);
    // The status line shows the width with its uncertainty and verdict, and the figures.
    QCOMPARE(w.verdictText().toStdString(),
             withoutColumnNames(merovac::widthStatusLine(w.pipeline().lastMeasurement(), std::nullopt, decimal)));
    QVERIFY(merovac::verdictOf(w.pipeline().lastMeasurement()) == merovac::Verdict::Ok);

    // An error inside a step is reported and ends only that step; the view still shows the
    // result, and the status line its width.
    fs::remove(fibre);
    const QString measured = w.verdictText();
    QTest::mouseClick(w.Btn_LPFilter, Qt::LeftButton);
    QCOMPARE(w.verdictText(), measured);
    QCOMPARE(w.reportedErrors(), std::vector<std::string>{"Unable to open file \"" + fibre + "\""});
    QTest::mouseClick(w.Btn_Grad, Qt::LeftButton);
    QCOMPARE(w.itemIndex(), 1);
    QCOMPARE(w.reportedErrors().size(), std::size_t(1));
  }

  void stageSelectorRunsOnChangesOnly() {
    const std::string pictures = folder("selector");
    const std::string fibre = path(pictures, "fibre.bmp");
    writeFibre(fibre);
    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    QTest::mouseClick(w.Btn_LPFilter, Qt::LeftButton);
    // Kept in order to show that choosing the stage again later brings back the very same pixels.
    const QImage stage0 = shown(w);

    clickStage(w, 2);  // no result yet
    QCOMPARE(w.itemIndex(), 2);
    QVERIFY(w.Image1->pixmap().isNull() && w.Label1->text().isEmpty());
    clickStage(w, 0);
    QCOMPARE(shown(w), stage0);
    QCOMPARE(w.Label1->text().toStdString(), fibre);

    // A click on the selected entry and the assignment of the current value run nothing.
    w.setLabelCaption("marker");
    clickStage(w, 0);
    w.setItemIndex(0);
    QCOMPARE(w.Label1->text(), QString("marker"));
    // -1 unchecks every entry and renders nothing; then the same stage renders again.
    w.setItemIndex(-1);
    QCOMPARE(w.itemIndex(), -1);
    for (QRadioButton* entry : w.RadioGroup1->findChildren<QRadioButton*>())
      QVERIFY(!entry->isChecked());
    QCOMPARE(w.Label1->text(), QString("marker"));
    w.setItemIndex(0);
    QCOMPARE(w.Label1->text().toStdString(), fibre);
    QVERIFY(w.reportedErrors().empty());
  }

  // A picture beyond what the loader decodes shows nothing and is refused for its size, from
  // its header alone.
  void aPictureBeyondTheLoadersLimitIsRefusedForItsSize() {
    const std::string pictures = folder("huge");
    const std::string huge = path(pictures, "huge.bmp");
    // The header claims 16385 x 4096, about 67 million pixels, while the RLE8 data is nothing but
    // the two-byte mark that ends a bitmap. The file stays tiny, and its size can be learned from
    // the header only.
    const std::vector<std::uint8_t> header = merovac::test::assembleBmp(
        {"", merovac::test::HeaderKind::Info, 8, merovac::test::BiRle8}, 16385, 4096, {{0, 0, 0}},
        {0x00, 0x01});
    std::ofstream(huge, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    QVERIFY(w.reportedErrors().empty());
    QVERIFY(w.pipeline().picture().empty());
    QTest::mouseClick(w.Btn_LPFilter, Qt::LeftButton);
    // A picture refused for its size counts as a result and not as an error: the log names the
    // width and the height, nothing is reported, and no stage is selected.
    QCOMPARE(toQt(w.reportedErrors()), QStringList());
    QCOMPARE(logOf(w), (QStringList{"----------", QString::fromStdString(huge),
                                    "Příliš velká šířka!", "Příliš velká výška!"}));
    QVERIFY(w.pipeline().picture().empty());
    QCOMPARE(w.itemIndex(), -1);
  }

  void fileSelection() {
    const std::string pictures = folder("selection");
    writeFlat(path(pictures, "a.bmp"), 120, 100, qRgb(10, 20, 30));
    writeFlat(path(pictures, "b.bmp"), 130, 110, qRgb(40, 50, 60));
    writeFlat(path(pictures, "c.bmp"), 140, 120, qRgb(70, 80, 90));
    QImage other(100, 100, QImage::Format_RGB888);
    other.fill(Qt::darkGreen);
    std::ofstream(path(pictures, "d.png")) << "no picture at all";
    other.save(QString::fromStdString(path(pictures, "E.JPG")), "jpeg");
    std::ofstream(path(pictures, "empty.bmp"));
    std::ofstream(path(pictures, "notes.txt"));
    writeFlat(path(pictures, ".hidden.bmp"), 100, 100, 0);
    fs::create_directory(path(pictures, "folder.bmp"));

    TMerovac& w = openWindow();
    const std::string samples = w.directory();
    w.SelectDirectoryDialog1 = [] { return std::string(); };
    QTest::mouseClick(w.Btn_DirSelect, Qt::LeftButton);
    QCOMPARE(w.windowTitle(), QString("Merovac"));
    QVERIFY(w.Edit_Dir->text().isEmpty());
    QCOMPARE(w.directory(), samples);

    chooseFolder(w, pictures);
    QCOMPARE(w.windowTitle().toStdString(), pictures);
    QCOMPARE(w.Edit_Dir->text().toStdString(), pictures);
    QStringList names;
    for (int i = 0; i < w.fileCount(); ++i) names << QString::fromStdString(w.fileText(i));
    QCOMPARE(names, QStringList({"a.bmp", "b.bmp", "c.bmp", "d.png", "E.JPG", "empty.bmp"}));
    // No entry takes the focus, not even when Tab brings it to the list: nothing is loaded
    // until the user picks a picture.
    w.FileListBox1->setFocus(Qt::TabFocusReason);
    QCOMPARE(w.FileListBox1->currentRow(), -1);
    QCOMPARE(w.selectedFileCount(), 0);
    QVERIFY(w.Label1->text().isEmpty());
    QVERIFY(w.Image1->pixmap().isNull());
    QVERIFY(w.reportedErrors().empty());

    const merovac::PipelineState& state = w.pipeline().state();
    clickEntry(w, 0);
    const std::string a = path(pictures, "a.bmp");
    QCOMPARE(w.windowTitle().toStdString(), a);
    QCOMPARE(w.Label1->text().toStdString(), a);
    QCOMPARE(state.CurrentFile, a);
    QCOMPARE(shown(w), fileImage(a));
    QCOMPARE(w.itemIndex(), -1);

    clickEntry(w, 2, Qt::ShiftModifier);
    QCOMPARE(w.Label1->text(), QString("Vybráno 3 souborů"));
    QCOMPARE(w.windowTitle().toStdString(), pictures);
    QVERIFY(state.CurrentFile.empty());
    QCOMPARE(shown(w), fileImage(path(pictures, "c.bmp")));
    // The folder already shown is not listed again: the selection survives.
    chooseFolder(w, pictures);
    QCOMPARE(w.selectedFileCount(), 3);
    QCOMPARE(w.Label1->text(), QString("Vybráno 3 souborů"));

    clickEntry(w, 0);
    clickEntry(w, 0, Qt::ControlModifier);
    QCOMPARE(w.Label1->text(), QString("Vybráno 0 souborů"));
    QVERIFY(state.CurrentFile.empty());
    QCOMPARE(shown(w), fileImage(a));

    // The arrow key moves the focus and the selection to the next entry.
    QTest::keyClick(w.FileListBox1, Qt::Key_Down);
    QCOMPARE(state.CurrentFile, path(pictures, "b.bmp"));
    QCOMPARE(shown(w), fileImage(path(pictures, "b.bmp")));

    // A file of 0 bytes shows no picture and is no error.
    QTest::mouseClick(w.Btn_LPFilter, Qt::LeftButton);
    QCOMPARE(w.itemIndex(), 0);
    clickEntry(w, 5);
    QVERIFY(w.Image1->pixmap().isNull());
    QCOMPARE(w.itemIndex(), -1);
    QVERIFY(w.reportedErrors().empty());

    // Content no reader knows is refused: the texts are set, the view emptied, the stage kept.
    clickEntry(w, 1);
    QTest::mouseClick(w.Btn_LPFilter, Qt::LeftButton);
    QCOMPARE(w.itemIndex(), 0);
    clickEntry(w, 3);
    const std::string png = path(pictures, "d.png");
    QCOMPARE(w.reportedErrors(), std::vector<std::string>{"Wrong image format"});
    QVERIFY(w.Image1->pixmap().isNull());
    QCOMPARE(w.Label1->text().toStdString(), png);
    QCOMPARE(w.windowTitle().toStdString(), png);
    QCOMPARE(state.CurrentFile, png);
    QCOMPARE(w.itemIndex(), 0);

    // Another folder after a click shows none of its pictures and reports nothing; a
    // damaged one is not opened until it is clicked.
    const std::string another = folder("another");
    std::ofstream(path(another, "damaged.bmp")) << "BM damaged";
    chooseFolder(w, another);
    QCOMPARE(w.reportedErrors().size(), std::size_t(1));
    QVERIFY(w.Image1->pixmap().isNull());
    QCOMPARE(w.Label1->text(), QString("Vybráno 0 souborů"));
    QVERIFY(state.CurrentFile.empty());
    QCOMPARE(w.itemIndex(), -1);
    clickEntry(w, 0);
    QCOMPARE(w.reportedErrors().back(), std::string("Poškozený soubor BMP: hlavička je zkrácená"));

    // A folder without pictures loses the current entry: the empty name cannot be opened.
    chooseFolder(w, folder("no_pictures"));
    QCOMPARE(w.fileCount(), 0);
    QCOMPARE(w.Label1->text(), QString("Vybráno 0 souborů"));
    QVERIFY(state.CurrentFile.empty());
    QCOMPARE(w.reportedErrors().back(), std::string("Unable to open file \"\""));
  }

  // Czech names pass the real folder dialog, the list, every step and the settings file.
  void czechNamesThroughTheFolderDialogAndTheList() {
    const char name[] = "další vlákno.bmp";
    const std::string pictures = folder("vlákna ěščřžýůňťď");
    writeFibre(path(pictures, name));
    TMerovac& w = openWindow();
    // SelectDirectoryDialog1 is left as the window set it, so the name passes through Qt's own
    // dialog and back, which the replacement made by chooseFolder would skip.
    whenShown<QFileDialog>([&](QFileDialog& d) {
      d.setDirectory(QString::fromStdString(pictures));
      static_cast<QDialog&>(d).accept();  // public there, the file dialog's own check included
    });
    QTest::mouseClick(w.Btn_DirSelect, Qt::LeftButton);
    QCOMPARE(w.Edit_Dir->text().toStdString(), pictures);
    QCOMPARE(w.directory(), pictures);
    QCOMPARE(w.fileCount(), 1);
    QCOMPARE(w.fileText(0), std::string(name));
    clickEntry(w, 0);
    QCOMPARE(w.windowTitle().toStdString(), path(pictures, name));
    QCOMPARE(w.pipeline().state().CurrentFile, path(pictures, name));
    QCOMPARE(shown(w), fileImage(path(pictures, name)));
    for (QPushButton* step : {w.Btn_LPFilter, w.Btn_Grad, w.Btn_LPfilter2, w.Btn_Prahovani, w.Btn_Analyze})
      QTest::mouseClick(step, Qt::LeftButton);
    QCOMPARE(toQt(w.reportedErrors()), QStringList());
    QCOMPARE(logOf(w), toQt(headlessAnalysis(pictures, name)));
    QCOMPARE(logOf(w)[1].toStdString(), path(pictures, name));

    // Destroying the window stores the folder. The next window must read the Czech name back from
    // the settings file and find the picture in it.
    window_.reset();
    TMerovac& again = openWindow();
    QCOMPARE(again.Edit_Dir->text().toStdString(), pictures);
    QCOMPARE(again.fileCount(), 1);
  }

  // The window's list and the command line's folder give the same pictures in the same
  // Czech order (č after c, ch after h), whatever the letter case.
  void theListAndTheCommandLineOrderAFolderAlike() {
    const std::string pictures = folder("pořadí");
    const std::vector<std::string> expected = {"cz.bmp", "ča.bmp", "Čb.bmp", "hrad.bmp",
                                               "Chata.bmp", "chyba.BMP", "žába.png"};
    // The files are created in reverse, so a listing that merely follows the order of creation
    // cannot pass by luck.
    for (auto name = expected.rbegin(); name != expected.rend(); ++name)
      std::ofstream(merovac::pathFromUtf8(path(pictures, name->c_str()))) << "x";
    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    std::vector<std::string> listed;
    for (int i = 0; i < w.fileCount(); ++i) listed.push_back(w.fileText(i));
    QCOMPARE(listed, expected);

    std::ostringstream out, err;
    // The files hold only "x" and cannot be measured. The table still gets a row for each of them,
    // and its order is all this test looks at.
    merovac::cli::runCli({"--csv", "-", pictures}, merovac::detectNumberSeparators(), out, err);
    // The path is the first column. Cutting a row at its first comma finds it because none of
    // these names holds a comma.
    std::vector<std::string> measured, paths;
    std::istringstream rows(out.str());
    std::string row;
    std::getline(rows, row);  // the header
    while (std::getline(rows, row)) measured.push_back(row.substr(0, row.find(',')));
    for (const std::string& name : expected) paths.push_back(path(pictures, name.c_str()));
    QCOMPARE(measured, paths);
  }

  // The folder dialog gives a drive root with its separator ("C:\"), and names are joined
  // after it all the same; the root of a system without drives ("/") takes no second one.
  void driveRootFromTheFolderDialogIsUsedAsItIs() {
    const std::string root = QDir::toNativeSeparators(QDir::rootPath()).toStdString();
    TMerovac& w = openWindow();
    whenShown<QFileDialog>([](QFileDialog& d) {
      d.setDirectory(QDir::rootPath());
      static_cast<QDialog&>(d).accept();
    });
    QTest::mouseClick(w.Btn_DirSelect, Qt::LeftButton);
    QCOMPARE(w.Edit_Dir->text().toStdString(), root);
    QCOMPARE(w.directory(), root);
    // A drive root such as "C:\" is longer than one character, and the expected name has a second
    // separator after it, just as path() joins it. The root "/" gives plain "/a.bmp".
    QCOMPARE(w.pipeline().pathInDirectory("a.bmp"),
             root.size() > 1 ? path(root, "a.bmp") : root + "a.bmp");
  }

  void batchButtonLogsOneBlockPerSelectedFile() {
    const std::string pictures = folder("batch");
    writeFlat(path(pictures, "a_small.bmp"), 80, 60, qRgb(0, 0, 0));
    writeFibre(path(pictures, "b_fibre.bmp"));
    // Left out of the selection. If the run took the whole folder, the refusal of this small
    // picture would appear as a third block in the log.
    writeFlat(path(pictures, "c_unselected.bmp"), 20, 20, qRgb(0, 0, 0));
    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    clickEntry(w, 1, Qt::ShiftModifier);
    // The run starts with an empty log, so this line must be missing from the text compared below.
    w.appendLog("before");
    // The run lets the window paint between files; a timer sees it busy at the first file.
    QString progress;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    QTimer::singleShot(0, &w, [&] {
      progress = w.statusBar()->currentMessage();
      if (QApplication::overrideCursor() != nullptr) cursor = QApplication::overrideCursor()->shape();
    });
    QTest::mouseClick(w.Btn_Davka, Qt::LeftButton);
    QCOMPARE(progress, QString("Soubor 1 z 2"));
    QCOMPARE(cursor, Qt::BusyCursor);
    QVERIFY(w.reportedErrors().empty());
    // In a batch a picture's block is its name without the extension and then only the last line
    // of the single run's log, the one with the width.
    const QString widthLine = toQt(headlessAnalysis(pictures, "b_fibre.bmp")).last();
    QCOMPARE(logOf(w), QStringList({"a_small", "Příliš malá šířka!", "Příliš malá výška!",
                                     "b_fibre", widthLine}));
    QCOMPARE(w.itemIndex(), 4);
    QCOMPARE(w.Label1->text().toStdString(), path(pictures, "b_fibre.bmp"));
    const merovac::PipelineState& state = w.pipeline().state();
    QVERIFY(!state.BatchMode && state.CurrentFile.empty());
    QVERIFY(w.statusBar()->currentMessage().isEmpty());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCOMPARE(w.verdictText(), QString("změřeno: 1 (podezřelé: 0), odmítnuto: 1, chyba: 0"));
  }

  // A run longer than a frame shows itself as it goes: what the log shows at each paint is
  // the beginning of the run's whole log, and the label names a picture of the run; at the
  // end the log is that of the pictures one by one, and the view shows the last result.
  void aLongBatchRunShowsItsLogAsItGoes() {
    const std::string pictures = folder("long_batch");
    constexpr int count = 150;
    for (int i = 0; i < count; ++i) writeFibre(path(pictures, ("f" + std::to_string(100 + i) + ".bmp").c_str()), 400, 300);
    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    w.FileListBox1->selectAll();
    QStringList seenLogs, seenLabels;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, &w, [&] {
      if (!w.batchRunning()) return;
      seenLogs << w.Memo1->toPlainText();
      seenLabels << w.Label1->text();
    });
    watcher.start(0);
    QTest::mouseClick(w.Btn_Davka, Qt::LeftButton);
    watcher.stop();
    QStringList expected;
    const QString width = toQt(headlessAnalysis(pictures, "f100.bmp")).last();
    for (int i = 0; i < count; ++i) expected << QString("f%1").arg(100 + i) << width;
    QCOMPARE(logOf(w), expected);
    // The run takes several frames: the log has grown before it ends.
    QVERIFY(seenLogs.size() >= 2 && !seenLogs.last().isEmpty());
    for (const QString& log : seenLogs) QVERIFY(expected.join('\n').startsWith(log));
    for (const QString& label : seenLabels)
      QVERIFY(label.isEmpty() || label.startsWith(QString::fromStdString(path(pictures, "f"))));
    QCOMPARE(w.itemIndex(), 4);
    QCOMPARE(w.Label1->text().toStdString(), path(pictures, "f249.bmp"));
    QCOMPARE(w.results().rows().size(), std::size_t(count));
    QVERIFY(w.reportedErrors().empty());
  }

  void batchResultsAreSavedFromTheLogMenu() {
    const std::string pictures = folder("results");
    writeFlat(path(pictures, "a_small.bmp"), 80, 60, qRgb(0, 0, 0));
    writeFibre(path(pictures, "b_fibre.bmp"));
    // Characters a report must escape, of those a Windows name may hold.
    std::ofstream(path(pictures, "c_&'alert(1)'.bmp")) << "not a picture";
    const std::string saved = folder("results_saved");
    TMerovac& w = openWindow();
    chooseFolder(w, pictures);

    const auto menuItems = [&w] {
      const std::unique_ptr<QMenu> menu(w.logContextMenu());
      std::map<QString, bool> enabled;
      for (QAction* item : menu->actions()) enabled[item->text()] = item->isEnabled();
      return enabled;
    };
    const auto trigger = [&w](const QString& text) {
      const std::unique_ptr<QMenu> menu(w.logContextMenu());
      for (QAction* item : menu->actions())
        if (item->text() == text) item->trigger();
    };
    const QString csvItem = "Uložit výsledky (CSV)…";
    const QString htmlItem = "Uložit zprávu (HTML)…";
    const QString browserItem = "Otevřít zprávu v prohlížeči";
    QVERIFY(menuItems().count(csvItem) && menuItems().count(htmlItem) && menuItems().count("&Kopírovat\tCtrl+C"));
    QVERIFY(!menuItems()[csvItem] && !menuItems()[htmlItem] && !menuItems()[browserItem]);

    for (int row = 0; row < 3; ++row) clickEntry(w, row, row == 0 ? Qt::NoModifier : Qt::ControlModifier);
    // The list shows the picture in focus: the last one is none.
    QCOMPARE(w.reportedErrors(), std::vector<std::string>{"Wrong image format"});
    QTest::mouseClick(w.Btn_Davka, Qt::LeftButton);
    QVERIFY(menuItems()[csvItem] && menuItems()[htmlItem] && !menuItems()[browserItem]);

    std::vector<std::string> captions;
    std::string target;
    w.SaveResultsDialog = [&](const std::string& caption, const std::string&, const std::string& name) {
      captions.push_back(caption);
      return target.empty() ? std::string() : path(saved, name.c_str());
    };
    trigger(csvItem);  // cancelled
    QVERIFY(fs::is_empty(saved));
    target = "chosen";
    trigger(csvItem);
    trigger(htmlItem);
    QCOMPARE(w.reportedErrors().size(), std::size_t(1));
    QCOMPARE(captions, (std::vector<std::string>{"Uložit výsledky (CSV)", "Uložit výsledky (CSV)",
                                                 "Uložit zprávu (HTML)"}));

    // The same table and page as the command line writes for the folder.
    std::ostringstream out, err;
    const int status = merovac::cli::runCli({"--csv", path(saved, "cli.csv"), "--report",
                                             path(saved, "cli.html"), "--quiet", pictures},
                                            merovac::detectNumberSeparators(), out, err);
    QCOMPARE(status, 1);
    const auto content = [](const std::string& file) {
      std::ifstream in(file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    QVERIFY(content(path(saved, "vysledky.csv")).find("b_fibre.bmp,measured,") != std::string::npos);
    QCOMPARE(content(path(saved, "vysledky.csv")), content(path(saved, "cli.csv")));
    QCOMPARE(content(path(saved, "zprava.html")), content(path(saved, "cli.html")));

    // The CSV's second file type is the one for a spreadsheet in a Czech locale.
    w.SaveResultsDialog = [&](const std::string&, const std::string& filters, const std::string&) {
      return TMerovac::ResultsFileChoice{path(saved, "cesky.csv"), filters.substr(filters.find(";;") + 2)};
    };
    trigger(csvItem);
    std::ostringstream czechOut, czechErr;
    QCOMPARE(merovac::cli::runCli({"--csv", path(saved, "cli_cs.csv"), "--csv-style", "excel-cs", "--quiet", pictures},
                                  merovac::detectNumberSeparators(), czechOut, czechErr),
             1);
    QVERIFY(content(path(saved, "cesky.csv")).starts_with("\xEF\xBB\xBFpath;status;"));
    QCOMPARE(content(path(saved, "cesky.csv")), content(path(saved, "cli_cs.csv")));

    QVERIFY(menuItems()[browserItem]);
    std::string opened;
    w.OpenInBrowser = [&opened](const std::string& file) { opened = file; };
    trigger(browserItem);
    QCOMPARE(opened, path(saved, "zprava.html"));

    // A save name that is one of the pictures is refused; the picture stays.
    const std::string picture = path(pictures, "b_fibre.bmp");
    const std::string before = content(picture);
    w.SaveResultsDialog = [&](const std::string&, const std::string&, const std::string&) { return picture; };
    trigger(htmlItem);
    QCOMPARE(w.reportedErrors().back(), "\"" + picture + "\" je jeden z měřených obrázků");
    QCOMPARE(content(picture), before);
  }

  // The status line and the highlighted row follow the picture the view shows, whatever
  // showed it: the stage selector, a chosen row, a batch run, a folder without pictures. The
  // label and the title stay as the window has always set them.
  void theStatusLineAndTheRowFollowThePictureShown() {
    const auto measure = [](TMerovac& w) {
      for (QPushButton* step : {w.Btn_LPFilter, w.Btn_Grad, w.Btn_LPfilter2, w.Btn_Prahovani, w.Btn_Analyze})
        QTest::mouseClick(step, Qt::LeftButton);
    };
    const auto status = [](TMerovac& w, const char* file) {
      const merovac::MeasurementResults::Row* row = nullptr;
      for (const auto& kept : w.results().rows())
        if (fileNameOf(kept.report.path) == file) row = &kept;
      return row ? withoutColumnNames(merovac::widthStatusLine(row->report.measurement, row->report.advice, decimal)) : std::string("?");
    };
    const auto chooseRow = [](TMerovac& w, const char* file) {
      QTableWidget* table = w.resultsWindow->table;
      for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 1)->text() == file)
          QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 1)).center());
    };
    // snimek_06 measured, then snimek_03, and snimek_06's row chosen.
    const auto measureTwoAndChooseTheFirst = [&](TMerovac& w) {
      clickEntry(w, 2);
      measure(w);
      clickEntry(w, 1);
      measure(w);
      chooseRow(w, "snimek_06.bmp");
    };
    const struct {
      const char* name;
      // Acts on the window over the folder, gives the status line expected.
      std::function<std::string(TMerovac&, const std::string&)> act;
      const char* highlighted;  // the name in the row highlighted, "" none
    } cases[] = {
        {"another picture's row chosen, then the result stage",
         [&](TMerovac& w, const std::string&) {
           measureTwoAndChooseTheFirst(w);
           if (w.verdictText().toStdString() != "Výsledek patří k obrázku snimek_06.bmp – " + status(w, "snimek_06.bmp"))
             return std::string("not the chosen row's status: ") + w.verdictText().toStdString();
           clickStage(w, 4);
           return status(w, "snimek_03.bmp");
         },
         "snimek_03.bmp"},
        {"another picture's row chosen, then the threshold stage",
         [&](TMerovac& w, const std::string&) {
           measureTwoAndChooseTheFirst(w);
           clickStage(w, 3);
           return std::string();
         },
         "snimek_03.bmp"},
        {"a step on another picture's stage",
         [&](TMerovac& w, const std::string&) {
           clickEntry(w, 1);
           measure(w);
           clickEntry(w, 0);
           QTest::mouseClick(w.Btn_Grad, Qt::LeftButton);
           return std::string("Zobrazen mezivýsledek obrázku snimek_03.bmp (Gradient)");
         },
         "snimek_03.bmp"},
        {"a batch whose last picture is refused",
         [&](TMerovac& w, const std::string&) {
           clickEntry(w, 1);
           clickEntry(w, 3, Qt::ShiftModifier);
           QTest::mouseClick(w.Btn_Davka, Qt::LeftButton);
           return std::string("změřeno: 2 (podezřelé: 0), odmítnuto: 1, chyba: 0 – zobrazen obrázek "
                              "snimek_09_maly.bmp, popisek patří k obrázku snimek_06.bmp");
         },
         "snimek_09_maly.bmp"},
        {"a folder without pictures after a measurement",
         [&](TMerovac& w, const std::string& pictures) {
           clickEntry(w, 1);
           measure(w);
           chooseFolder(w, folder("following_empty"));
           if (w.reportedErrors() != std::vector<std::string>{"Unable to open file \"\""}) return std::string("no error");
           return "Zobrazený obrázek snimek_03.bmp je ze složky " + pictures +
                  ", v této složce žádný obrázek není – Výsledek patří k obrázku snimek_03.bmp – " +
                  status(w, "snimek_03.bmp");
         },
         "snimek_03.bmp"},
    };
    for (const auto& c : cases) {
      const std::string pictures = folder("following");
      for (const char* name : {"snimek_01.bmp", "snimek_03.bmp", "snimek_06.bmp"}) writeFibre(path(pictures, name));
      writeFlat(path(pictures, "snimek_09_maly.bmp"), 80, 60, 0);
      TMerovac& w = openWindow();
      chooseFolder(w, pictures);
      const std::string expected = c.act(w, pictures);
      QCOMPARE(w.verdictText().toStdString(), expected);
      QCOMPARE(w.verdictText(), w.findChild<QLabel*>("verdict")->toolTip());
      QStringList highlighted;
      QTableWidget* table = w.resultsWindow->table;
      for (int row = 0; row < table->rowCount(); ++row)
        if (table->selectionModel()->isRowSelected(row, {})) highlighted << table->item(row, 1)->text();
      QVERIFY2(highlighted == (*c.highlighted ? QStringList{c.highlighted} : QStringList()),
               qPrintable(QString(c.name) + ": " + highlighted.join(", ")));
    }
  }

  // The status line shows a verdict only beside the picture it belongs to: each sequence
  // starts with a.bmp measured step by step.
  void theVerdictBelongsToItsPicture() {
    enum class Expect { Nothing, Own, NamesA, EarlierFolder };
    const auto steps = [](TMerovac& w, std::initializer_list<QPushButton* TMerovac::*> buttons) {
      for (QPushButton* TMerovac::*button : buttons) QTest::mouseClick(w.*button, Qt::LeftButton);
    };
    const auto afterLowPass1 = {&TMerovac::Btn_Grad, &TMerovac::Btn_LPfilter2,
                                &TMerovac::Btn_Prahovani, &TMerovac::Btn_Analyze};
    const struct {
      const char* name;
      std::function<void(TMerovac&, const std::string& folder)> then;
      Expect expect;
    } cases[] = {
        {"same picture", [](TMerovac&, const std::string&) {}, Expect::Own},
        {"another selected", [&](TMerovac& w, const std::string&) { clickEntry(w, 1); }, Expect::Nothing},
        {"another selected, then Gradient to the end",
         [&](TMerovac& w, const std::string&) {
           clickEntry(w, 1);
           steps(w, afterLowPass1);
         },
         Expect::NamesA},
        {"a refused picture, then Gradient to the end",
         [&](TMerovac& w, const std::string&) {
           clickEntry(w, 2);
           steps(w, {&TMerovac::Btn_LPFilter});
           QVERIFY(w.verdictText().isEmpty());
           steps(w, afterLowPass1);
         },
         Expect::NamesA},
        {"the file deleted, then Gradient to the end",
         [&](TMerovac& w, const std::string& pictures) {
           fs::remove(path(pictures, "a.bmp"));
           steps(w, afterLowPass1);
         },
         Expect::Nothing},
        {"a PNG selected", [&](TMerovac& w, const std::string&) { clickEntry(w, 3); }, Expect::Nothing},
        {"two selected", [&](TMerovac& w, const std::string&) { clickEntry(w, 1, Qt::ShiftModifier); },
         Expect::Nothing},
        {"an empty folder", [&](TMerovac& w, const std::string&) { chooseFolder(w, folder("no_verdict")); },
         Expect::EarlierFolder},
        {"a missing predecessor", [&](TMerovac& w, const std::string&) {
           w.pipeline().state().File_Prah.clear();
           steps(w, {&TMerovac::Btn_Analyze});
         },
         Expect::Own},
    };
    for (const auto& c : cases) {
      const std::string pictures = folder("verdict");
      writeFibre(path(pictures, "a.bmp"));
      writeFibre(path(pictures, "b.bmp"));
      writeFlat(path(pictures, "c_small.bmp"), 80, 60, 0);
      QImage(100, 100, QImage::Format_RGB888).save(QString::fromStdString(path(pictures, "d.png")), "png");
      TMerovac& w = openWindow();
      chooseFolder(w, pictures);
      clickEntry(w, 0);
      steps(w, {&TMerovac::Btn_LPFilter});
      steps(w, afterLowPass1);
      const std::string own = withoutColumnNames(merovac::widthStatusLine(w.pipeline().lastMeasurement(), std::nullopt, decimal));
      QCOMPARE(w.verdictText().toStdString(), own);
      c.then(w, pictures);
      const std::string namesA = "Výsledek patří k obrázku a.bmp – " +
                                 withoutColumnNames(merovac::widthStatusLine(w.pipeline().lastMeasurement(), std::nullopt, decimal));
      const std::string expected =
          c.expect == Expect::Nothing ? std::string()
          : c.expect == Expect::Own   ? own
          : c.expect == Expect::NamesA
              ? namesA
              : "Zobrazený obrázek a.bmp je ze složky " + pictures + ", v této složce žádný obrázek není – " + namesA;
      // A width the quality code doubts has its advice after the line.
      const std::string shown = w.verdictText().toStdString();
      QVERIFY2(expected.empty() ? shown.empty() : shown.rfind(expected, 0) == 0,
               qPrintable(QString(c.name) + ": " + w.verdictText()));
    }
  }

  // During a run the controls that start work are off: a click then, even one already
  // queued, is dropped rather than run afterwards. Esc and "Přerušit" end the run after the
  // current picture; the log and the results hold what was measured.
  void aBatchRunDropsClicksAndStopsWhenAsked() {
    const std::string pictures = folder("batch_control");
    writeFlat(path(pictures, "a_small.bmp"), 80, 60, qRgb(0, 0, 0));
    writeFibre(path(pictures, "b_fibre.bmp"));
    writeFibre(path(pictures, "c_fibre.bmp"));
    std::ofstream(path(pictures, "d_damaged.bmp")) << "BM not a picture";
    TMerovac& w = activeWindow();
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    clickEntry(w, 3, Qt::ShiftModifier);
    const std::size_t errorsBefore = w.reportedErrors().size();

    bool offDuringRun = false;
    QTimer::singleShot(0, &w, [&] {
      offDuringRun = !w.Btn_Davka->isEnabled() && !w.Btn_LPFilter->isEnabled() &&
                     !w.FileListBox1->isEnabled() && w.stopButton->isVisible();
      for (QPushButton* button : {w.Btn_Davka, w.Btn_LPFilter}) {
        const QPointF centre = button->rect().center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
          QCoreApplication::postEvent(button, new QMouseEvent(type, centre, button->mapToGlobal(centre),
                                                              Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {}));
      }
    });
    QTest::mouseClick(w.Btn_Davka, Qt::LeftButton);
    w.appendLog("after");
    QTest::qWait(20);
    const QString width = toQt(headlessAnalysis(pictures, "b_fibre.bmp")).last();
    const QStringList full{"a_small", "Příliš malá šířka!", "Příliš malá výška!", "b_fibre", width,
                           "c_fibre", width, "d_damaged", "Damaged BMP file: truncated header", "after"};
    QVERIFY(offDuringRun);
    QCOMPARE(logOf(w), full);
    QCOMPARE(w.verdictText(), QString("změřeno: 2 (podezřelé: 0), odmítnuto: 1, chyba: 1"));
    QVERIFY(w.Btn_Davka->isEnabled() && w.FileListBox1->isEnabled() && !w.stopButton->isVisible());

    const std::string saved = folder("batch_control_saved");
    w.SaveResultsDialog = [&](const std::string&, const std::string&, const std::string& name) {
      return path(saved, name.c_str());
    };
    const std::function<void()> stops[] = {[&] { QTest::keyClick(&w, Qt::Key_Escape); },
                                           [&] { QTest::mouseClick(w.stopButton, Qt::LeftButton); }};
    for (const auto& stop : stops) {
      QTimer::singleShot(0, &w, stop);
      QTest::mouseClick(w.Btn_Davka, Qt::LeftButton);
      QCOMPARE(logOf(w), full.mid(0, 3));
      // The view shows the refused picture; the label names the last stage shown.
      QCOMPARE(w.verdictText(), QString("Přerušeno po 1 z 4 – změřeno: 0 (podezřelé: 0), odmítnuto: 1, chyba: 0 – "
                                        "zobrazen obrázek a_small.bmp, popisek patří k obrázku c_fibre.bmp"));
      w.saveBatchCsv();
      const QStringList rows = QString::fromStdString(bytesOf(path(saved, "vysledky.csv"))).split("\n", Qt::SkipEmptyParts);
      QCOMPARE(rows.size(), 2);
      QVERIFY(rows[1].contains("a_small.bmp,refused"));
    }
    QCOMPARE(w.reportedErrors().size(), errorsBefore);
  }

  // On a screen too low for the panel (1366 x 768 at 125 %, 1400 x 900 at 150 %, 1366 x 768
  // at 100 %) the panel scrolls to its log; a taller one gives the log the height left.
  void thePanelIsReachableOnLowScreens() {
    TMerovac& w = openWindow();
    w.setWindowState(Qt::WindowNoState);
    for (const QSize size : {QSize(1093, 540), QSize(933, 520), QSize(1366, 660), QSize(1000, 1000)}) {
      w.resize(size);
      // Waits until the size has arrived, since a window system may carry out a resize only after
      // the call has returned.
      QTRY_COMPARE(w.size(), size);
      QScrollArea* area = w.panelScroll;
      QVERIFY(w.Memo1->geometry().bottom() < w.Panel1->height());
      // The log is never lower than 208 pixels, and its top stays at 488 in every size. A tall
      // window adds to its height only, which the last check shows for 1000 pixels.
      QVERIFY(w.Memo1->height() >= 208);
      QCOMPARE(w.Memo1->y(), 488);
      // The bar's range must be exactly the part of the panel that does not fit, so 0 when all of
      // it does; more would scroll into empty space, less would hide the end of the log.
      QCOMPARE(area->verticalScrollBar()->maximum(),
               std::max(0, w.Panel1->height() - area->viewport()->height()));
      QVERIFY(area->viewport()->width() >= w.Panel1->width());
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
      // With the bar at its end the log must lie in view as a whole. Its rectangle is mapped into
      // the viewport's coordinates because its own position counts from the top of the scrolled
      // panel.
      const QRect log(w.Memo1->mapTo(area->viewport(), QPoint(0, 0)), w.Memo1->size());
      QVERIFY2(area->viewport()->rect().contains(log), qPrintable(QString::number(size.height())));
      if (size.height() == 1000) QVERIFY(w.Memo1->height() > 208);
    }
  }

  // On a laptop's 1366 x 768 and a 1920 x 1080 screen (device pixels, at the platform's scale)
  // the picture keeps a third of the window, the results' columns fit their content, and
  // after "Dokonči (MNČ)" the measured lines are in view, the picture at its natural size.
  // The screenshots are kept with the build's artefacts.
  void theWindowFitsLabScreens() {
    const std::string pictures = folder("lab_screens");
    writeFibre(path(pictures, "a_large.bmp"), 1600, 1200);
    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    w.setWindowState(Qt::WindowNoState);
    for (const QSize device : {QSize(1366, 768), QSize(1920, 1080)}) {
      const QSize size = (QSizeF(device) / w.devicePixelRatio()).toSize();
      w.resize(size);
      QTRY_COMPARE(w.size(), size);
      clickEntry(w, 0);
      for (QPushButton* step : {w.Btn_LPFilter, w.Btn_Grad, w.Btn_LPfilter2, w.Btn_Prahovani, w.Btn_Analyze})
        QTest::mouseClick(step, Qt::LeftButton);
      QCoreApplication::processEvents();
      const QWidget* viewport = w.ScrollBox1->viewport();
      QVERIFY2(viewport->width() >= size.width() / 3, qPrintable(QString::number(viewport->width())));
      QCOMPARE(w.Image1->size(), QSize(1600, 1200));
      const merovac::WidthSegment& segment = w.pipeline().lastMeasurement().segment;
      const QPoint middle(int((segment.x0 + segment.x1) / 2), int((segment.y0 + segment.y1) / 2));
      const QRect inView(w.ScrollBox1->horizontalScrollBar()->value(), w.ScrollBox1->verticalScrollBar()->value(),
                         viewport->width(), viewport->height());
      QVERIFY2(inView.contains(middle), qPrintable(QString("%1,%2 outside %3,%4 %5x%6")
                                                       .arg(middle.x()).arg(middle.y()).arg(inView.x())
                                                       .arg(inView.y()).arg(inView.width()).arg(inView.height())));
      QTableWidget* table = w.resultsWindow->table;
      for (int column = 0; column < table->columnCount(); ++column)
        QVERIFY(table->columnWidth(column) >= table->horizontalHeader()->sectionSizeHint(column) ||
                table->columnWidth(column) == 320);
      saveArtefact(w, qPrintable(QString("lab_%1x%2").arg(device.width()).arg(device.height())));
    }
  }

  // The lime label over the picture stands on a dark backdrop, readable over a green picture.
  void theLabelIsReadableOverAGreenPicture() {
    const std::string pictures = folder("green_label");
    writeFlat(path(pictures, "green.bmp"), 300, 200, qRgb(0, 255, 0));
    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    const QImage over = w.Label1->parentWidget()->grab(w.Label1->geometry()).toImage();
    QVERIFY(qGreen(over.pixel(1, 1)) < 100);
    int lime = 0;
    for (int y = 0; y < over.height(); ++y)
      for (int x = 0; x < over.width(); ++x) lime += qGreen(over.pixel(x, y)) > 200 && qRed(over.pixel(x, y)) < 100;
    QVERIFY(lime > 20);
  }

  // The results window closes and opens again from the menu; its width and whether it is
  // shown are kept for the next start.
  void theResultsWindowClosesAndKeepsItsSize() {
    TMerovac& w = openWindow();
    w.setWindowState(Qt::WindowNoState);
    w.resize(1200, 700);
    QTRY_COMPARE(w.size(), QSize(1200, 700));
    QAction* toggle = w.findChild<QAction*>("showResults");
    QVERIFY(toggle && w.menuBar()->actions().size() == 3);
    QVERIFY(w.resultsWindow->features() & QDockWidget::DockWidgetClosable);
    toggle->trigger();
    QVERIFY(w.resultsWindow->isHidden());
    toggle->trigger();
    QVERIFY(!w.resultsWindow->isHidden());
    w.resizeDocks({w.resultsWindow}, {420}, Qt::Horizontal);
    QTRY_COMPARE(w.resultsWindow->width(), 420);
    window_.reset();
    QCOMPARE(writtenSettings().resultsWidth, 420);
    QCOMPARE(writtenSettings().resultsShown, true);
    TMerovac& again = openWindow();
    again.setWindowState(Qt::WindowNoState);
    again.resize(1200, 700);
    QTRY_COMPARE(again.resultsWindow->width(), 420);
    again.findChild<QAction*>("showResults")->trigger();
    window_.reset();
    QCOMPARE(writtenSettings().resultsShown, false);
    QVERIFY(openWindow().resultsWindow->isHidden());
  }

  // The menu bar holds the saving commands, the results window and "O programu"; the panel's
  // controls keep their order (everyTabStopShowsAndEnterPressesTheButton).
  void theMenuBarHoldsTheCommands() {
    TMerovac& w = openWindow();
    QStringList texts;
    for (QAction* menu : w.menuBar()->actions()) {
      texts << menu->text();
      for (QAction* item : menu->menu()->actions())
        if (!item->isSeparator()) texts << item->text();
    }
    QCOMPARE(texts, QStringList({"&Soubor", "Vybrat složku…", "Uložit výsledky (CSV)…", "Uložit výsledky (Excel)…",
                                 "Uložit zprávu (HTML)…", "Otevřít zprávu v prohlížeči", "Uložit obrázek…", "Konec",
                                 "&Zobrazit", "Výsledky", "Vlákna", "Všechna vlákna", "&Nápověda", "O programu…"}));
    for (QAction* action : w.resultActions) QVERIFY(!action->isEnabled());
    const std::string pictures = folder("menu_bar");
    writeFibre(path(pictures, "a.bmp"));
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    QTest::mouseClick(w.Btn_Davka, Qt::LeftButton);
    const std::string saved = folder("menu_bar_saved");
    w.SaveResultsDialog = [&](const std::string&, const std::string&, const std::string& name) {
      return path(saved, name.c_str());
    };
    QVERIFY(w.resultActions[0]->isEnabled());
    w.resultActions[0]->trigger();
    QVERIFY(fs::exists(path(saved, "vysledky.csv")));
  }

  // The program's own messages as the window shows them; those it has always shown as they
  // are, and texts it does not know, pass unchanged.
  void messagesAreShownInCzech() {
    const std::pair<std::string, std::string> cases[] = {
        {"Damaged BMP file: pixel data truncated", "Poškozený soubor BMP: data pixelů jsou zkrácená"},
        {"Damaged PNG file: IDAT: CRC error", "Poškozený soubor PNG: IDAT: CRC error"},
        {"Damaged TIFF file: strip too short", "Poškozený soubor TIFF: pruh dat je příliš krátký"},
        {"BMP picture too large", "Obrázek BMP je příliš velký"},
        {"Unsupported BMP bit depth: 7", "Nepodporovaná barevná hloubka BMP: 7"},
        {"Division by zero", "Dělení nulou"},
        {"Unable to write file \"C:\\1\\a.csv\": disk full", "Soubor \"C:\\1\\a.csv\" se nepodařilo zapsat: disk full"},
        {"Unable to write the workbook: file error", "Sešit Excelu se nepodařilo zapsat: file error"},
        {"TIFF is not available", "Formát TIFF není k dispozici"},
        {"Wrong image format", "Wrong image format"},
        {"Unable to open file \"/a.bmp\"", "Unable to open file \"/a.bmp\""},
        {"Unknown picture extension", "Unknown picture extension"},
        {"Unable to create file \"/a.png\"", "Unable to create file \"/a.png\""},
        {"Výsledek přdchozího kroku neexistuje", "Výsledek přdchozího kroku neexistuje"},
    };
    for (const auto& [english, czech] : cases) QCOMPARE(czechMessage(english), czech);
    // The quality code's sentences without the columns' names they cite.
    const std::pair<std::string, std::string> sentences[] = {
        {"o 0,00 px jinak než přímky (edge_width_px): šířka je spolehlivá", "o 0,00 px jinak než přímky: šířka je spolehlivá"},
        {"nejisté (±0,20 px, rozptyl podél vlákna 0,10 px, edge_width_sd_px); okraje", "nejisté (±0,20 px, rozptyl podél vlákna 0,10 px); okraje"},
        {"přímky (edge_width_px, povoleno 0,50 px)", "přímky (povoleno 0,50 px)"},
        {"jen v 40,0 % úseků (edge_found_share)", "jen v 40,0 % úseků"},
        {"(3,0°, angle_deg)", "(3,0°)"},
        {"šířky snímku (upper_span); zkuste", "šířky snímku; zkuste"},
        {"úroveň 0,20, plateau_min)", "úroveň 0,20)"},
    };
    for (const auto& [cited, plain] : sentences) QCOMPARE(withoutColumnNames(cited), plain);
  }

  // Tab keeps the form's order; every stop shows the focus and lies in view; Enter and
  // keypad Enter press the focused button.
  void everyTabStopShowsAndEnterPressesTheButton() {
    TMerovac& w = activeWindow();
    w.Btn_DirSelect->setFocus(Qt::TabFocusReason);
    QStringList stops;
    // Twenty presses go past the 14 stops listed below, so the ones that follow are also checked
    // for being visible and framed. Only the first 14 are held to an order.
    for (int press = 0; press < 20; ++press) {
      QWidget* focused = QApplication::focusWidget();
      QVERIFY(focused != nullptr && focused->isVisible());
      const auto* frame = w.findChild<QWidget*>("FocusFrame");
      QVERIFY2(frame->isVisible(), qPrintable(focused->objectName()));
      // Frame and control have different parents, so both rectangles are mapped to the window
      // before one is tested for holding the other.
      const QRect around(frame->mapTo(&w, QPoint(0, 0)), frame->size());
      QVERIFY(around.contains(QRect(focused->mapTo(&w, QPoint(0, 0)), focused->size())));
      // A stop without a name of its own is noted under its parent's, so that the expected order
      // can be written in names throughout.
      stops << (focused->objectName().isEmpty() ? focused->parentWidget()->objectName() : focused->objectName());
      QTest::keyClick(focused, Qt::Key_Tab);
    }
    const QStringList order{"Btn_DirSelect", "Edit_Dir",  "Btn_LPFilter",  "Btn_Grad",
                            "Btn_Prahovani", "Btn_Analyze", "RadioGroup1", "Btn_LPfilter2",
                            "SpEd_Prah",     "Btn_Davka", "FSpEd_LPF1",    "FSpEd_LPF2",
                            "Btn_ViewKonv",  "ScrollBox1"};
    QCOMPARE(stops.mid(0, order.size()), order);
    QVERIFY(!stops.contains("Button1"));

    // Return comes without a modifier and Enter with the keypad one, as the two keys arrive from a
    // keyboard. With no picture selected each press makes the first filter log one complaint, so
    // two lines prove two presses.
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
      w.Btn_LPFilter->setFocus(Qt::TabFocusReason);
      QTest::keyClick(w.Btn_LPFilter, modifiers ? Qt::Key_Enter : Qt::Key_Return, modifiers);
    }
    QCOMPARE(logOf(w), QStringList({"Není vybrán přesně 1 soubor.", "Není vybrán přesně 1 soubor."}));
  }

  // The folder dialog opens in the list's folder; F5 lists it again. A picture's save name
  // typed without an extension in "Uložit obrázek…" gets the chosen type's.
  void dialogsOpenWhereTheListIsAndF5ReadsTheFolderAgain() {
    const std::string pictures = folder("dialogs");
    writeFlat(path(pictures, "a.bmp"), 120, 100, qRgb(10, 20, 30));
    TMerovac& w = activeWindow();
    const auto realDialog = w.SelectDirectoryDialog1;
    chooseFolder(w, pictures);
    w.SelectDirectoryDialog1 = realDialog;
    QString opened;
    whenShown<QFileDialog>([&](QFileDialog& d) {
      opened = d.directory().absolutePath();
      d.reject();
    });
    QTest::mouseClick(w.Btn_DirSelect, Qt::LeftButton);
    QCOMPARE(QFileInfo(opened).canonicalFilePath(), QFileInfo(QString::fromStdString(pictures)).canonicalFilePath());
    // The offscreen platform gives the focus back to no window when a dialog closes.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));

    clickEntry(w, 0);
    writeFlat(path(pictures, "b.bmp"), 120, 100, qRgb(10, 20, 30));
    QTest::keyClick(&w, Qt::Key_F5);
    QCOMPARE(w.fileCount(), 2);
    QCOMPARE(w.selectedFileCount(), 1);
    QCOMPARE(w.pipeline().state().CurrentFile, path(pictures, "a.bmp"));
    // The shown picture's file gone: F5 drops it, and the picture with it.
    fs::remove(path(pictures, "a.bmp"));
    QTest::keyClick(&w, Qt::Key_F5);
    QCOMPARE(w.fileCount(), 1);
    QCOMPARE(w.selectedFileCount(), 0);
    QVERIFY(w.Image1->pixmap().isNull());
    QVERIFY(w.reportedErrors().empty());

    const struct {
      const char* filter;
      const char* typed;
      const char* file;
    } names[] = {{"Bitmaps (*.bmp)", "vlakno", "vlakno.bmp"},
                 {"Portable Network Graphic (*.png)", "vlakno", "vlakno.png"},
                 {"Portable Network Graphic (*.png)", "jine.bmp", "jine.bmp"}};
    clickEntry(w, 0);
    const std::string saved = folder("dialogs_saved");
    for (const auto& name : names) {
      whenShown<QFileDialog>([&](QFileDialog& d) {
        d.selectNameFilter(name.filter);
        d.setDirectory(QString::fromStdString(saved));
        // Typed into the name box, as the user does: a name given through selectFile may lose
        // to the one the dialog was opened with while the folder is still being listed.
        d.findChild<QLineEdit*>("fileNameEdit")->setText(name.typed);
        static_cast<QDialog&>(d).accept();
      });
      QTest::mouseClick(w.resultsWindow->savePicture, Qt::LeftButton);
      QVERIFY2(fs::exists(path(saved, name.file)), name.file);
    }
    QCOMPARE(fileImage(path(saved, "vlakno.png")), shown(w));
    QVERIFY(w.reportedErrors().empty());
  }

  // The results' dialogs open in the folder saved to last, else the pictures' folder, but
  // never in the program's own: there the user's documents. The picture's dialog opens in the
  // documents always.
  void saveDialogsStartWhereTheUserCanWrite() {
    const std::string pictures = folder("save_start");
    writeFibre(path(pictures, "a.bmp"));
    TMerovac& w = activeWindow();
    chooseFolder(w, pictures);
    QCOMPARE(w.resultsSaveFolder(), pictures);
    chooseFolder(w, programPath(QCoreApplication::applicationDirPath()));
    QCOMPARE(w.resultsSaveFolder(), documentsFolder());
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    for (QPushButton* step : {w.Btn_LPFilter, w.Btn_Grad, w.Btn_LPfilter2, w.Btn_Prahovani, w.Btn_Analyze})
      QTest::mouseClick(step, Qt::LeftButton);
    const std::string saved = folder("save_start_saved");
    w.SaveResultsDialog = [&](const std::string&, const std::string&, const std::string& name) {
      return path(saved, name.c_str());
    };
    w.saveBatchCsv();
    QCOMPARE(w.resultsSaveFolder(), saved);

    QString opened;
    whenShown<QFileDialog>([&](QFileDialog& d) {
      opened = d.directory().absolutePath();
      d.reject();
    });
    QTest::mouseClick(w.resultsWindow->savePicture, Qt::LeftButton);
    QCOMPARE(QDir::toNativeSeparators(opened).toStdString(), documentsFolder());
    QVERIFY(!insideInstallation(documentsFolder()));
  }

  // One row per measurement: a batch run's entries replace the rows, a single measurement
  // adds one. A row shows its picture's result; the rows sort, copy as tab-separated text
  // without formula cells, and take a scale, which the settings file keeps once set.
  void theResultsTableHoldsEveryMeasurement() {
    const std::string pictures = folder("results_table");
    std::ofstream(path(pictures, "=c_damaged.bmp")) << "BM not a picture";
    writeFlat(path(pictures, "a_small.bmp"), 80, 60, qRgb(0, 0, 0));
    writeFibre(path(pictures, "b_fibre.bmp"));
    TMerovac& w = openWindow();
    QTableWidget* table = w.resultsWindow->table;
    QCOMPARE(w.resultsWindow->windowTitle(), QString("Výsledky"));
    QVERIFY(w.resultsWindow->isVisible() && !w.resultsWindow->saveCsv->isEnabled());
    chooseFolder(w, pictures);
    clickEntry(w, 2);
    for (QPushButton* step : {w.Btn_LPFilter, w.Btn_Grad, w.Btn_LPfilter2, w.Btn_Prahovani, w.Btn_Analyze})
      QTest::mouseClick(step, Qt::LeftButton);
    const QImage result = shown(w);
    const double width = w.pipeline().lastMeasurement().width;
    const auto twoDecimals = [](double value) {
      return QString::number(value, 'f', 2).replace(".", QString::fromStdString(decimal));
    };
    QCOMPARE(table->rowCount(), 1);
    QVERIFY(w.resultsWindow->saveCsv->isEnabled());

    clickEntry(w, 0);
    clickEntry(w, 2, Qt::ShiftModifier);
    const std::size_t errors = w.reportedErrors().size();
    QTest::mouseClick(w.Btn_Davka, Qt::LeftButton);
    QCOMPARE(w.reportedErrors().size(), errors);
    saveArtefact(w, "after_batch");
    const auto rowsShown = [table] {
      QStringList rows;
      for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column) cells << table->item(row, column)->text();
        rows << cells.join('|');
      }
      return rows;
    };
    const QString px = twoDecimals(width);
    const auto uncertainty = merovac::uncertaintyOf(w.pipeline().lastMeasurement());
    QVERIFY(uncertainty.has_value());
    const QString plusMinus = twoDecimals(uncertainty->expandedPx);
    QCOMPARE(rowsShown(), QStringList({"1|=c_damaged.bmp||||chyba|Poškozený soubor BMP: hlavička je zkrácená|",
                                       "2|a_small.bmp||||odmítnuto|Příliš malá šířka!; Příliš malá výška!|",
                                       "3|b_fibre.bmp|" + px + "|" + plusMinus + "||ok||"}));
    QVERIFY(table->item(2, 5)->background() != table->item(1, 5)->background());

    table->sortItems(2, Qt::DescendingOrder);
    QCOMPARE(table->item(0, 1)->text(), QString("b_fibre.bmp"));
    // Choosing a row shows its picture with its marks, and whose result it is.
    // (after the run, its last picture's row is highlighted already: a click chooses it).
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 1)).center());
    QCOMPARE(shown(w), result);
    QCOMPARE(w.Label1->text().toStdString(), path(pictures, "b_fibre.bmp"));
    QVERIFY(w.verdictText().startsWith("Výsledek patří k obrázku b_fibre.bmp – "));
    table->selectRow(1);
    QVERIFY(w.verdictText().contains("Poškozený soubor BMP") || w.verdictText().contains("Příliš malá"));

    // The clipboard: the selected rows (else all) under the header, numbers as shown, and a
    // name a spreadsheet would take for a formula as text.
    table->clearSelection();
    w.resultsWindow->scaleBox->setValue(0.5);
    const QString um = twoDecimals(width * 0.5);
    QTest::mouseClick(w.resultsWindow->copy, Qt::LeftButton);
    const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(copied.size(), 4);
    QCOMPARE(copied[0], QString("Pořadí\tObrázek\tŠířka (px)\t± (px)\tŠířka (µm)\tVerdikt\tDůvod\tRada"));
    QVERIFY(copied.contains("3\tb_fibre.bmp\t" + px + "\t" + plusMinus + "\t" + um + "\tok\t\t"));
    QVERIFY(copied.contains("1\t'=c_damaged.bmp\t\t\t\tchyba\tPoškozený soubor BMP: hlavička je zkrácená\t"));
    QApplication::clipboard()->clear();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts), copied);

    // A single measurement of a picture and setting measured already replaces its row, with
    // the log's lines as every measurement writes them; another setting adds a row.
    clickEntry(w, 2);
    const auto measure = [&w] {
      for (QPushButton* step : {w.Btn_LPFilter, w.Btn_Grad, w.Btn_LPfilter2, w.Btn_Prahovani, w.Btn_Analyze})
        QTest::mouseClick(step, Qt::LeftButton);
    };
    const QStringList before = rowsShown();
    for (int again = 0; again < 2; ++again) measure();
    QCOMPARE(rowsShown(), before);
    QCOMPARE(logOf(w).filter("prumer vlakna: ").size(), 3);
    QCOMPARE(w.results().rows().size(), std::size_t(3));
    w.FSpEd_LPF1->setValue(2.0);
    measure();
    QCOMPARE(table->rowCount(), 4);
    const double width2 = w.pipeline().lastMeasurement().width;

    const std::string saved = folder("results_table_saved");
    w.SaveResultsDialog = [&](const std::string&, const std::string&, const std::string& name) {
      return path(saved, name.c_str());
    };
    QTest::mouseClick(w.resultsWindow->saveCsv, Qt::LeftButton);
    const QStringList csv = QString::fromStdString(bytesOf(path(saved, "vysledky.csv"))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(csv.size(), 5);
    QVERIFY(csv[4].contains("b_fibre.bmp,measured,"));
    QVERIFY(csv[4].contains("," + QString::fromStdString(merovac::roundTripText(width2 * 0.5)) + ","));
    QVERIFY(w.resultsWindow->saveXlsx->isEnabled());
    QTest::mouseClick(w.resultsWindow->saveXlsx, Qt::LeftButton);
    const std::string book = bytesOf(path(saved, "vysledky.xlsx"));
    const auto sheet = merovac::test::unzipped({book.begin(), book.end()}).at("xl/worksheets/sheet1.xml");
    QVERIFY(sheet.find("<row r=\"5\"") != std::string::npos && sheet.find("<row r=\"6\"") == std::string::npos);
    QTest::mouseClick(w.resultsWindow->saveReport, Qt::LeftButton);
    QVERIFY(w.resultsWindow->openReport->isEnabled());

    window_.reset();
    const std::string ini = bytesOf(merovac::settingsFileName);
    QVERIFY2(QString::fromStdString(ini).contains("\r\nmeritko_um_px=0" + QString::fromStdString(decimal) + "5\r\n"), ini.c_str());
    QCOMPARE(writtenSettings().scale, 0.5);
    TMerovac& again = openWindow();
    QCOMPARE(again.resultsWindow->scale(), 0.5);
    QCOMPARE(again.resultsWindow->scaleBox->value(), 0.5);
  }

  // Tooltips on the controls the form leaves without a caption, and the version.
  void controlsWithoutCaptionsHaveTooltipsAndTheVersionIsShown() {
    TMerovac& w = openWindow();
    const QString d = QString::fromStdString(decimal);
    QCOMPARE(w.FSpEd_LPF1->toolTip(), "Parametr low-pass filtru 1 (0" + d + "01 až 999)");
    QCOMPARE(w.FSpEd_LPF2->toolTip(), "Parametr low-pass filtru 2 (0" + d + "01 až 999)");
    QCOMPARE(w.SpEd_Prah->toolTip(), QString("Práh pro prahování a identifikaci (0 až 255)"));
    QStringList stages;
    for (const QRadioButton* entry : w.RadioGroup1->findChildren<QRadioButton*>()) stages << entry->toolTip();
    QCOMPARE(stages, QStringList({"Low-pass filter 1", "Gradient", "Low-pass filter 2",
                                  "Prahování a identifikace", "Výsledek"}));
    QVERIFY(!w.Btn_ViewKonv->toolTip().isEmpty());

    QString about;
    whenShown<QMessageBox>([&](QMessageBox& box) {
      about = box.text();
      box.accept();
    });
    const std::unique_ptr<QMenu> menu(w.logContextMenu());
    for (QAction* item : menu->actions())
      if (item->text() == "O programu…") item->trigger();
    // Only the first line of the box is compared; whatever stands below it is left free.
    QCOMPARE(about.section('\n', 0, 0), "Merovac " + QString::fromUtf8(merovac::versionText().data(), qsizetype(merovac::versionText().size())));
  }

  // The view zooms and pans without touching the picture; each new picture opens at 100 %;
  // reduced to fit, the result's red lines stay on screen.
  void thePictureViewZoomsAndPans() {
    const std::string pictures = folder("zoom");
    writeFibre(path(pictures, "a_large.bmp"), 1600, 1200);
    writeFlat(path(pictures, "b.bmp"), 200, 100, qRgb(1, 2, 3));
    TMerovac& w = activeWindow();
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    for (QPushButton* step : {w.Btn_LPFilter, w.Btn_Grad, w.Btn_LPfilter2, w.Btn_Prahovani, w.Btn_Analyze})
      QTest::mouseClick(step, Qt::LeftButton);
    QCOMPARE(w.itemIndex(), 4);
    const auto* level = w.findChild<QLabel*>("zoomLevel");
    QCOMPARE(level->text(), QString("100 %"));
    QCOMPARE(w.Image1->size(), QSize(1600, 1200));
    const QImage full = shown(w);

    QTest::keyClick(&w, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(level->text(), QString("125 %"));
    QCOMPARE(w.Image1->size(), QSize(2000, 1500));
    QCOMPARE(shown(w).pixel(1000, 750), full.pixel(800, 600));
    saveArtefact(w, "zoomed_in");
    QTest::keyClick(&w, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(level->text(), QString("100 %"));
    QCOMPARE(shown(w), full);
    QCOMPARE(shown(w), asImage(w.pipeline().picture()));

    // The wheel zooms about the pointer: the picture's point under it stays there.
    QWidget* viewport = w.ScrollBox1->viewport();
    QScrollBar* h = w.ScrollBox1->horizontalScrollBar();
    QScrollBar* v = w.ScrollBox1->verticalScrollBar();
    h->setValue(100);
    v->setValue(80);
    const QPoint at(200, 150);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QCOMPARE(level->text(), QString("125 %"));
    QVERIFY(std::abs((h->value() + at.x()) / 1.25 - (100 + at.x())) <= 1);
    QVERIFY(std::abs((v->value() + at.y()) / 1.25 - (80 + at.y())) <= 1);

    // A drag pans.
    const QPoint scrolled(h->value(), v->value());
    const auto mouse = [viewport](QEvent::Type type, QPoint where, Qt::MouseButtons buttons) {
      QMouseEvent event(type, where, viewport->mapToGlobal(where), Qt::LeftButton, buttons, {});
      QApplication::sendEvent(viewport, &event);
    };
    mouse(QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {250, 260}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {250, 260}, Qt::NoButton);
    QCOMPARE(QPoint(h->value(), v->value()), scrolled + QPoint(50, 40));

    // Fit: the whole picture in view, the two red lines in every column they cross.
    QTest::keyClick(&w, Qt::Key_0, Qt::ControlModifier);
    const QImage fitted = shown(w);
    QVERIFY(level->text() != "100 %");
    // The area's room without scroll bars, which the label over the picture may still need.
    const QSize room = w.ScrollBox1->maximumViewportSize();
    QVERIFY(fitted.width() <= room.width() && fitted.height() <= room.height());
    QVERIFY(fitted.width() == room.width() || fitted.height() == room.height());
    int columnsWithBothLines = 0;
    for (int x = fitted.width() / 10; x < fitted.width() * 9 / 10; ++x) {
      int red = 0;
      for (int y = 0; y < fitted.height(); ++y) red += fitted.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
      columnsWithBothLines += red >= 2 ? 1 : 0;
    }
    QCOMPARE(columnsWithBothLines, fitted.width() * 9 / 10 - fitted.width() / 10);
    QCOMPARE(asImage(w.pipeline().picture()), full);

    clickEntry(w, 1);
    QCOMPARE(level->text(), QString("100 %"));
    QCOMPARE(w.Image1->size(), QSize(200, 100));
  }

  // A dropped picture or folder, or the program's argument, opens its folder with the
  // picture chosen, as the folder dialog and a click do.
  void aDroppedOrNamedPictureOpensWithItsFolder() {
    const std::string pictures = folder("opened");
    writeFlat(path(pictures, "a.bmp"), 120, 100, qRgb(10, 20, 30));
    writeFlat(path(pictures, "b.bmp"), 130, 110, qRgb(40, 50, 60));
    std::ofstream(path(pictures, "notes.txt")) << "x";
    const std::string elsewhere = folder("opened_elsewhere");
    writeFlat(path(elsewhere, "z.bmp"), 120, 100, 0);
    TMerovac& w = openWindow();
    const auto drop = [&w](QWidget* target, const std::string& file) {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
      QApplication::sendEvent(target, &enter);
      QVERIFY(enter.isAccepted());
      QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
      QApplication::sendEvent(target, &dropped);
    };
    const std::function<void(const std::string&)> openers[] = {
        [&](const std::string& file) { w.openArguments({QString::fromStdString(file)}); },
        [&](const std::string& file) { drop(&w, file); },
        [&](const std::string& file) { drop(w.Memo1->viewport(), file); },
    };
    for (const auto& open : openers) {
      chooseFolder(w, elsewhere);
      open(path(pictures, "b.bmp"));
      QCOMPARE(w.directory(), pictures);
      QCOMPARE(w.Edit_Dir->text().toStdString(), pictures);
      QCOMPARE(w.selectedFileCount(), 1);
      QCOMPARE(w.pipeline().state().CurrentFile, path(pictures, "b.bmp"));
      QCOMPARE(w.windowTitle().toStdString(), path(pictures, "b.bmp"));
      QCOMPARE(shown(w), fileImage(path(pictures, "b.bmp")));
      chooseFolder(w, elsewhere);
      open(pictures);
      QCOMPARE(w.directory(), pictures);
      QCOMPARE(w.selectedFileCount(), 0);
    }
    QVERIFY(w.reportedErrors().empty());
    QVERIFY(w.Memo1->toPlainText().isEmpty());

    w.openArguments({QString::fromStdString(path(pictures, "gone.bmp"))});
    w.openArguments({QString::fromStdString(path(pictures, "notes.txt"))});
    w.openArguments({"a", "b"});
    QCOMPARE(toQt(w.reportedErrors()),
             QStringList({QString::fromStdString("Unable to open file \"" + path(pictures, "gone.bmp") + "\""),
                          QString::fromStdString("\"" + path(pictures, "notes.txt") +
                                                 "\" není obrázek, který seznam ukazuje (*.png, *.bmp, *.jpg, *.jpeg, *.tif, *.tiff)"),
                          "merovac otevře jeden obrázek nebo jednu složku, ne 2 argumentů"}));
    // The settings file keeps the folder opened last.
    window_.reset();
    QCOMPARE(writtenSettings().dir, pictures);
  }

  // A suspect width gets the setting that measures its picture well, in the status line,
  // the table and the saved table; the picture's own measurement stays as it was.
  void aSuspectWidthComesWithAdvice() {
    const std::string pictures = folder("advice");
    // A sample that the default parameters measure badly enough to be doubted; the test needs the
    // verdict Suspect, so a sample with less noise would not serve.
    QVERIFY(QFile::copy(sourceDir_ + "/samples/fibre_noisy_w40.bmp",
                        QString::fromStdString(path(pictures, "noisy.bmp"))));
    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    for (QPushButton* step : {w.Btn_LPFilter, w.Btn_Grad, w.Btn_LPfilter2, w.Btn_Prahovani, w.Btn_Analyze})
      QTest::mouseClick(step, Qt::LeftButton);
    const QStringList log = logOf(w);
    QVERIFY(merovac::verdictOf(w.pipeline().lastMeasurement()) == merovac::Verdict::Suspect);
    QVERIFY2(w.verdictText().contains(" S LPF1 = "), qPrintable(w.verdictText()));
    QTableWidget* table = w.resultsWindow->table;
    QVERIFY(table->item(0, table->columnCount() - 1)->text().startsWith("S LPF1 = "));
    // The advice names another value for the first filter, but giving it may neither write to the
    // log nor move the box from 1.0.
    QCOMPARE(logOf(w), log);
    QCOMPARE(w.FSpEd_LPF1->value(), 1.0);
  }

  // A BMP's own pixels per metre give its widths in micrometres, as on the command line; the
  // scale set in the results window overrides it; a screen's 72 dpi is no scale.
  void aPicturesOwnScaleGivesMicrometres() {
    const std::string pictures = folder("own_scale");
    const auto withPixelsPerMetre = [](const std::string& file, std::int32_t perMetre) {
      std::string bytes = bytesOf(file);
      // Bytes 38 and 42 of a BMP start its horizontal and vertical pixels per metre, each four
      // bytes with the lowest first, which is the order the shifts by 8 * k produce.
      for (int at : {38, 42})
        for (int k = 0; k < 4; ++k) bytes[std::size_t(at + k)] = char((perMetre >> (8 * k)) & 0xFF);
      std::ofstream(file, std::ios::binary) << bytes;
    };
    writeFibre(path(pictures, "a.bmp"));
    withPixelsPerMetre(path(pictures, "a.bmp"), 2'000'000);  // 0.5 µm a pixel
    writeFibre(path(pictures, "b.bmp"));
    // 72 dots per inch are 72 / 0.0254 = 2834.6 pixels per metre, rounded to 2835.
    withPixelsPerMetre(path(pictures, "b.bmp"), 2835);
    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    clickEntry(w, 1, Qt::ShiftModifier);
    QTest::mouseClick(w.Btn_Davka, Qt::LeftButton);
    const double width = w.pipeline().lastMeasurement().width;
    const auto micrometres = [&w](int row) { return w.resultsWindow->table->item(row, 4)->text(); };
    const auto twoDecimals = [](double value) {
      return QString::number(value, 'f', 2).replace(".", QString::fromStdString(decimal));
    };
    QCOMPARE(micrometres(0), twoDecimals(width * 0.5));
    QCOMPARE(micrometres(1), QString());

    const std::string saved = folder("own_scale_saved");
    w.SaveResultsDialog = [&](const std::string&, const std::string&, const std::string& name) {
      return path(saved, name.c_str());
    };
    // Saves the table anew on every call, so the rows tell where each scale comes from at that
    // moment: the picture's file, nowhere, or the box in the results window.
    const auto csvRows = [&] {
      w.saveBatchCsv();
      return QString::fromStdString(bytesOf(path(saved, "vysledky.csv"))).split('\n', Qt::SkipEmptyParts);
    };
    QVERIFY(csvRows()[1].contains(",bmp"));
    QVERIFY(csvRows()[2].contains(",none"));
    // Setting the scale after the run must change the rows already there: a.bmp loses its own 0.5
    // for 0.1, and b.bmp, which had none, gets micrometres too.
    w.resultsWindow->scaleBox->setValue(0.1);
    QCOMPARE(micrometres(0), twoDecimals(width * 0.1));
    QCOMPARE(micrometres(1), twoDecimals(width * 0.1));
    QVERIFY(csvRows()[1].contains(",option") && csvRows()[2].contains(",option"));
  }

  // TIFF (8 and 16 bits, the first page of several), PNG and JPEG are measured in the window
  // as the command line measures them, and a TIFF's own scale gives micrometres there too.
  void everyPictureFormatIsMeasuredAsTheCommandLineMeasuresIt() {
#ifdef MEROVAC_MICROSCOPE_FORMATS
    namespace test = merovac::test;
    const std::string pictures = folder("formats");
    const auto fibre = [](int W, int H, std::uint64_t seed) {
      merovac::samples::FibreLayout layout{.width = W, .height = H, .angleDegrees = double(seed) - 2.0,
                                           .fibreWidth = 30.0 + 5.0 * double(seed), .axisX = W / 2.0,
                                           .axisY = H / 2.0, .edgeBlur = 3, .noise = 4, .seed = seed};
      return test::Bgr{W, H, merovac::samples::drawFibre(layout)};
    };
    test::TiffLayout scaled;
    scaled.xResolution = scaled.yResolution = 20000.0f;  // 0.5 µm a pixel
    scaled.resolutionUnit = RESUNIT_CENTIMETER;
    test::writeTiff(path(pictures, "a.tif"), {fibre(320, 240, 1)}, scaled);
    test::writeTiff(path(pictures, "b16.tiff"), {fibre(300, 220, 2)}, {.channels = test::Channels::Rgb, .bits = 16});
    test::writePng(path(pictures, "c.png"), fibre(260, 200, 3), test::Channels::Rgb, 8);
    test::writeJpeg(path(pictures, "d.jpg"), fibre(240, 180, 4), test::Channels::Grey);
    test::writeTiff(path(pictures, "e.tif"), {fibre(280, 210, 5), fibre(200, 150, 1)}, {});
    const std::vector<std::string> names = {"a.tif", "b16.tiff", "c.png", "d.jpg", "e.tif"};

    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    std::vector<std::string> listed;
    for (int i = 0; i < w.fileCount(); ++i) listed.push_back(w.fileText(i));
    QCOMPARE(listed, names);
    for (int row = 0; row < int(names.size()); ++row) {
      clickEntry(w, row);
      for (QPushButton* step : {w.Btn_LPFilter, w.Btn_Grad, w.Btn_LPfilter2, w.Btn_Prahovani, w.Btn_Analyze})
        QTest::mouseClick(step, Qt::LeftButton);
    }
    QCOMPARE(toQt(w.reportedErrors()), QStringList());
    const std::string saved = folder("formats_saved");
    w.SaveResultsDialog = [&](const std::string&, const std::string&, const std::string& name) {
      return path(saved, name.c_str());
    };
    w.saveBatchCsv();
    const auto window = merovac::parseCsv(bytesOf(path(saved, "vysledky.csv")));
    QCOMPARE(window.size(), names.size() + 1);
    for (std::size_t k = 0; k < names.size(); ++k) {
      // The window's one page of a TIFF of several is the command line's first.
      const std::string name = path(pictures, names[k].c_str()) + (names[k] == "e.tif" ? "#1" : "");
      std::ostringstream out, err;
      merovac::cli::runCli({"--csv", "-", name}, merovac::detectNumberSeparators(), out, err);
      const auto cli = merovac::parseCsv(out.str());
      for (const char* column : {"status", "width_px", "scale_um_per_px", "scale_source"})
        QCOMPARE(QString::fromStdString(names[k] + " " + merovac::fieldOf(window, k + 1, column)),
                 QString::fromStdString(names[k] + " " + merovac::fieldOf(cli, 1, column)));
      QCOMPARE(merovac::fieldOf(window, k + 1, "status"), std::string("measured"));
    }
    QCOMPARE(merovac::fieldOf(window, 1, "scale_source"), std::string("tiff"));
    // The dock shows the file's scale; the box set by the user wins over it.
    QTableWidget* table = w.resultsWindow->table;
    int widthUm = 0;
    while (table->horizontalHeaderItem(widthUm)->text() != "Šířka (µm)") ++widthUm;
    const double width = std::stod(merovac::fieldOf(window, 1, "width_px"));
    const auto twoDecimals = [](double value) {
      return QString::number(value, 'f', 2).replace(".", QString::fromStdString(decimal));
    };
    QCOMPARE(table->item(0, widthUm)->text(), twoDecimals(width * 0.5));
    w.resultsWindow->scaleBox->setValue(0.25);
    QCOMPARE(table->item(0, widthUm)->text(), twoDecimals(width * 0.25));

    // A frame wider than the steps take is shown, then refused for its size.
    const std::string wide = folder("formats_wide");
    test::writePng(path(wide, "wide.png"), fibre(1700, 150, 1), test::Channels::Grey, 8);
    chooseFolder(w, wide);
    clickEntry(w, 0);
    QCOMPARE(shown(w).size(), QSize(1700, 150));
    QTest::mouseClick(w.Btn_LPFilter, Qt::LeftButton);
    QCOMPARE(logOf(w).last(), QString("Příliš velká šířka!"));
    QCOMPARE(toQt(w.reportedErrors()), QStringList());
#else
    QSKIP("this build reads BMP pictures only");
#endif
  }

  // "Všechna vlákna" measures the file shown as --fibres all does, on a thread of its own,
  // lists the segments in "Vlákna", draws them over the view and highlights the one chosen;
  // the chain's state stays as the steps left it, and its next display shows no segments.
  void allFibresListsAndDrawsTheSegmentsAndLeavesTheChainAlone() {
    const std::string pictures = folder("vlákna");
    merovac::samples::MatLook look;
    look.width = 400;
    look.height = 300;
    look.blur = 1.0;
    look.noise = 2.0;
    // One fibre across the middle, which the chain measures, and one crossing it on the left.
    const std::vector<merovac::samples::MatFibre> fibres{merovac::samples::straightFibre(200, 150, 3, 30, 500),
                                                          merovac::samples::straightFibre(90, 150, 80, 16, 500)};
    const std::string picture = path(pictures, "mat.bmp");
    merovac::writeBmp24File(picture, look.width, look.height, merovac::samples::drawMat(fibres, look).data());

    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    for (QPushButton* step : {w.Btn_LPFilter, w.Btn_Grad, w.Btn_LPfilter2, w.Btn_Prahovani, w.Btn_Analyze})
      QTest::mouseClick(step, Qt::LeftButton);
    clickStage(w, merovac::StageMNC);
    QCOMPARE(toQt(w.reportedErrors()), QStringList());
    QVERIFY(!w.results().empty());
    const ChainSnapshot before = snapshotOf(w);
    const QImage chainView = shown(w);
    QCOMPARE(countColour(chainView, qRgb(0, 200, 0)), 0);

    QSignalSpy done(&w, &TMerovac::allFibresDone);
    w.allFibresAction->trigger();
    // The worker's outcome comes back through the event loop only.
    QVERIFY(w.allFibresRunning());
    QVERIFY(!w.allFibresAction->isEnabled());
    QVERIFY(done.wait(60000));
    QVERIFY(!w.allFibresRunning());
    QVERIFY(w.allFibresAction->isEnabled());
    QCOMPARE(toQt(w.reportedErrors()), QStringList());
    QVERIFY(w.fibresWindow->isVisible());

    // The command line's segments for the same file, row by row.
    std::ostringstream out, err;
    const std::string segmentsFile = path(pictures, "segments.csv");
    QCOMPARE(merovac::cli::runCli({"--fibres", "all", "--csv", "-", "--segments", segmentsFile, picture},
                                  merovac::detectNumberSeparators(), out, err),
             0);
    const auto segments = merovac::parseCsv(bytesOf(segmentsFile));
    QTableWidget* table = w.fibresWindow->table;
    QVERIFY(segments.size() >= 4);
    QCOMPARE(table->rowCount(), int(segments.size() - 1));
    const auto columnOf = [table](const QString& caption) {
      for (int column = 0; column < table->columnCount(); ++column)
        if (table->horizontalHeaderItem(column)->text() == caption) return column;
      return -1;
    };
    const auto twoDecimals = [](const std::string& text) {
      return text.empty() ? QString() : QString::number(std::stod(text), 'f', 2).replace(".", QString::fromStdString(decimal));
    };
    for (int row = 0; row < table->rowCount(); ++row) {
      QCOMPARE(table->item(row, columnOf("Úsek"))->text().toStdString(), merovac::fieldOf(segments, std::size_t(row) + 1, "segment"));
      QCOMPARE(table->item(row, columnOf("Šířka (px)"))->text(), twoDecimals(merovac::fieldOf(segments, std::size_t(row) + 1, "width_px")));
      QCOMPARE(table->item(row, columnOf("± (px)"))->text(),
               twoDecimals(merovac::fieldOf(segments, std::size_t(row) + 1, "width_uncertainty_px")));
      QCOMPARE(table->item(row, columnOf("Orientace (°)"))->text(),
               twoDecimals(merovac::fieldOf(segments, std::size_t(row) + 1, "orientation_deg")));
      const bool ok = merovac::fieldOf(segments, std::size_t(row) + 1, "quality") == "ok";
      QCOMPARE(table->item(row, columnOf("Verdikt"))->text(), ok ? QString("ok") : QString("podezřelý"));
      QCOMPARE(table->item(row, columnOf("Důvod"))->text().isEmpty(), ok);
    }
    QVERIFY(w.fibresWindow->caption->text().startsWith(QString::fromUtf8("mat.bmp: úseků ")));
    // The results' table keeps one row per measurement.
    QCOMPARE(w.resultsWindow->table->rowCount(), int(before.resultRows));

    // The segments over the view, in the verdicts' colours.
    const QImage overlaid = shown(w);
    QVERIFY(countColour(overlaid, qRgb(0, 200, 0)) + countColour(overlaid, qRgb(255, 140, 0)) > 200);
    QCOMPARE(countColour(overlaid, qRgb(255, 0, 255)), 0);
    QCOMPARE(snapshotOf(w), before);

    // A chosen row highlights its segment, around its centre.
    table->selectRow(2);
    QCOMPARE(w.fibresWindow->chosenSegment(), std::optional<int>(table->item(2, columnOf("Úsek"))->text().toInt()));
    const QImage highlighted = shown(w);
    QVERIFY(countColour(highlighted, qRgb(255, 0, 255)) > 50);
    const double cx = table->item(2, columnOf("Střed x (px)"))->data(Qt::UserRole + 1).toDouble();
    const double cy = table->item(2, columnOf("Střed y (px)"))->data(Qt::UserRole + 1).toDouble();
    const QImage around = highlighted.copy(int(cx) - 40, int(cy) - 40, 80, 80);
    QVERIFY(countColour(around, qRgb(255, 0, 255)) > 20);
    QCOMPARE(snapshotOf(w), before);
    saveArtefact(w, "all_fibres");
    // "Uložit obrázek…" saves the picture as the view shows it, segments and all.
    const std::string saved = path(pictures, "view.png");
    w.SavePictureDialog1 = [saved] { return saved; };
    QTest::mouseClick(w.resultsWindow->savePicture, Qt::LeftButton);
    QCOMPARE(fileImage(saved), highlighted);

    // The chain's next display is the chain's own again.
    clickStage(w, merovac::StagePrah);
    QCOMPARE(countColour(shown(w), qRgb(255, 0, 255)), 0);
    clickStage(w, merovac::StageMNC);
    QCOMPARE(shown(w), chainView);
    // Choosing a row brings them back over the picture of theirs, and only over it.
    table->selectRow(1);
    QVERIFY(countColour(shown(w), qRgb(255, 0, 255)) > 50);
    QVERIFY(w.fibresWindow->note->isHidden());
    writeFibre(path(pictures, "other.bmp"));
    w.rereadFolder();
    QCOMPARE(w.fileText(1), std::string("other.bmp"));
    clickEntry(w, 1);
    const QImage other = shown(w);
    table->selectRow(2);
    QCOMPARE(shown(w), other);
    QVERIFY(!w.fibresWindow->note->isHidden());
    QVERIFY(w.fibresWindow->note->text().contains(QString::fromStdString(picture)));
  }

  // Without a picture shown, and for a file gone since it was shown, the action says why in
  // Czech and leaves the view as it was.
  void allFibresReportsWhatItCannotMeasure() {
    TMerovac& w = openWindow();
    w.allFibresAction->trigger();
    QCOMPARE(toQt(w.reportedErrors()), QStringList{QString::fromUtf8("Není zobrazen žádný snímek: nejdřív vyberte soubor.")});
    QVERIFY(!w.allFibresRunning());

    const std::string pictures = folder("vlákna_pryč");
    const std::string picture = path(pictures, "fibre.bmp");
    writeFibre(picture);
    chooseFolder(w, pictures);
    clickEntry(w, 0);
    const QImage view = shown(w);
    QVERIFY(fs::remove(merovac::pathFromUtf8(picture)));
    QSignalSpy done(&w, &TMerovac::allFibresDone);
    w.allFibresAction->trigger();
    QVERIFY(done.wait(60000));
    QCOMPARE(w.reportedErrors().size(), std::size_t(2));
    QVERIFY(QString::fromStdString(w.reportedErrors().back()).contains("fibre.bmp"));
    QCOMPARE(w.fibresWindow->table->rowCount(), 0);
    QCOMPARE(shown(w), view);
  }

  void kernelDialogShowsAndHandsBackTheParameters() {
    TMerovac& w = openWindow();
    w.FSpEd_LPF2->setValue(3.5);
    const QString centre = "0" + QString::fromStdString(decimal) + "318244";
    // Filled row by row inside the dialog and read after it has closed: the cell in column c of
    // row r is entry r * 9 + c of the 81.
    QStringList grid1;
    whenShown<TKonvForm>([&](TKonvForm& d) {
      QCOMPARE(d.windowTitle(), QString("Low-pass filter - nastavení"));
      QCOMPARE(d.FSpEd_Konv1->value(), 1.0);
      QCOMPARE(d.FSpEd_Konv2->value(), 3.5);
      QCOMPARE(d.FSpEd_Konv2->text(), "3" + QString::fromStdString(decimal) + "50");
      for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 9; ++column)
          grid1 << d.StrGrid_Konv1->item(row, column)->text();
      // The grid must follow a new value at once, before the dialog is confirmed, so the user sees
      // the weights that go with it.
      d.FSpEd_Konv2->setValue(0.01);
      for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 9; ++column) {
          const QString expected = row == 4 && column == 4 ? "1" : "0";
          QCOMPARE(d.StrGrid_Konv2->item(row, column)->text(),
                   expected + QString::fromStdString(decimal) + "000000");
        }
      d.FSpEd_Konv1->setValue(2.0);
      QTest::mouseClick(d.Btn_Konv1_OK, Qt::LeftButton);
    });
    QTest::mouseClick(w.Btn_ViewKonv, Qt::LeftButton);
    QCOMPARE(grid1.size(), 81);
    const auto cell = [&](int column, int row) { return grid1[row * 9 + column]; };
    QCOMPARE(cell(4, 4), centre);
    // For a parameter of 1 the centre is 1 / 3.142241 = 0.318244. Its four neighbours weigh that
    // times exp(-1), about 0.11708, and the diagonal ones that times exp(-2), about 0.04307. The
    // corner's exp(-32) shows as zero.
    for (auto [column, row] : {std::pair{3, 4}, {5, 4}, {4, 3}, {4, 5}})
      QCOMPARE(cell(column, row), "0" + QString::fromStdString(decimal) + "117076");
    for (auto [column, row] : {std::pair{3, 3}, {5, 3}, {3, 5}, {5, 5}})
      QCOMPARE(cell(column, row), "0" + QString::fromStdString(decimal) + "043070");
    QCOMPARE(cell(0, 0), "0" + QString::fromStdString(decimal) + "000000");
    QCOMPARE(w.FSpEd_LPF1->value(), 2.0);
    QCOMPARE(w.FSpEd_LPF2->value(), 0.01);

    // A new dialog starts from the window's values; its close command discards the edits.
    w.FSpEd_LPF2->setValue(3.5);
    whenShown<TKonvForm>([](TKonvForm& d) {
      QCOMPARE(d.FSpEd_Konv1->value(), 2.0);
      d.FSpEd_Konv1->setValue(1.0);
      // The last six characters are the decimals alone, so the comparison does not depend on the
      // system's separator.
      QCOMPARE(d.StrGrid_Konv1->item(4, 4)->text().right(6), QString("318244"));
      d.close();
    });
    QTest::mouseClick(w.Btn_ViewKonv, Qt::LeftButton);
    QCOMPARE(w.FSpEd_LPF1->value(), 2.0);
    QCOMPARE(w.FSpEd_LPF2->value(), 3.5);
    // A dialog left behind as the window's child would be found here, so every opening must have
    // ended with its removal.
    QVERIFY(w.findChildren<TKonvForm*>().isEmpty());
  }

  void savingWritesEachFormatWithTheShownPixels() {
    const std::string target = folder("saving");
    merovac::Picture picture;
    // Smooth, so that the JPEG encoder stays close to it.
    picture.assign(120, 80, drawn(120, 80, [](int x, int y) { return qRgb(2 * x, 3 * y, x + y); }));
    const QImage expected = asImage(picture);
    const std::vector<std::uint8_t> before(picture.buffer(), picture.buffer() + picture.bufferSize());

    struct Case {
      const char* name;
      const char* format;
      bool exact;
    };
    // The names cover an extension standing alone, extensions in capitals and .jfif as another
    // ending for JPEG. `exact` is false for JPEG, whose encoding changes the pixels a little.
    for (const Case& c : {Case{"a.png", "png", true}, Case{".png", "png", true}, Case{"b.bmp", "bmp", true},
                          Case{"c.jpg", "jpeg", false}, Case{"d.jfif", "jpeg", false},
                          Case{"e.tif", "tiff", true}, Case{"f.TIFF", "tiff", true},
                          Case{"G.PNG", "png", true}, Case{"H.JPG", "jpeg", false}}) {
      const std::string file = path(target, c.name);
      // Qt writes TIFF through an optional plugin; without it nothing is written.
      if (!QImageWriter::supportedImageFormats().contains(c.format)) {
        // Only TIFF may be missing from Qt; if any other format is, this comparison fails the test
        // instead of skipping the case.
        QCOMPARE(QByteArray(c.format), QByteArray("tiff"));
        QCOMPARE(errorOf([&] { savePicture(picture, file); }), std::string("TIFF is not available"));
        QVERIFY2(!fs::exists(file), c.name);
        continue;
      }
      savePicture(picture, file);
      QImageReader reader(QString::fromStdString(file));
      // The reader goes by the content and not by the name, so a file encoded in another format
      // than its extension says is found out.
      reader.setDecideFormatFromContent(true);
      QCOMPARE(reader.format(), QByteArray(c.format));
      const QImage read = reader.read().convertToFormat(QImage::Format_RGB888);
      QCOMPARE(read.size(), expected.size());
      if (c.exact) {
        QCOMPARE(read, expected);
        continue;
      }
      double error = 0;
      for (int y = 0; y < read.height(); ++y)
        for (int x = 0; x < read.width(); ++x) {
          const QRgb a = read.pixel(x, y), b = expected.pixel(x, y);
          // Sums the differences of the three colours over all pixels. Divided by 3 * width *
          // height this is the mean error of one colour value, which must stay below 3 of 255.
          error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b));
        }
      QVERIFY2(error / (3.0 * read.width() * read.height()) < 3.0, c.name);
    }
    QCOMPARE(bmpBitsPerPixel(path(target, "b.bmp")), 24);

    // The last extension decides, so "y.png.txt" is refused like an unknown one, and a refusal
    // must come before any file is created.
    for (const char* refused : {"x.gif", "noextension", "y.png.txt"}) {
      const std::string file = path(target, refused);
      QCOMPARE(errorOf([&] { savePicture(picture, file); }),
               std::string("Unknown picture extension"));
      QVERIFY2(!fs::exists(file), refused);
    }
    const std::string unreachable = path(target, "missing/z.png");
    QCOMPARE(errorOf([&] { savePicture(picture, unreachable); }),
             "Unable to create file \"" + unreachable + "\"");
    // Whatever order of bytes a format needs, saving has to work on a copy: the pipeline's picture
    // is still in use afterwards.
    QVERIFY(std::equal(before.begin(), before.end(), picture.buffer()));
  }

  void saveButtonWritesTheViewsPicture() {
    const std::string target = folder("save_button");
    TMerovac& w = openWindow();
    // The picture is put straight into the pipeline, and pictureRendered() makes the view take it
    // over, so no file and no step is needed.
    w.pipeline().picture().assign(100, 100, drawn(100, 100, [](int x, int y) { return qRgb(x, y, 7); }));
    w.pictureRendered();
    // An empty name is a cancelled dialog, after which no file may appear.
    w.SavePictureDialog1 = [] { return std::string(); };
    w.Button1->click();
    QVERIFY(fs::is_empty(target));

    const std::string file = path(target, "vlakno.bmp");
    w.SavePictureDialog1 = [file] { return file; };
    w.Button1->click();
    QCOMPARE(fileImage(file), shown(w));
    w.SavePictureDialog1 = [&] { return path(target, "vlakno.xyz"); };
    w.Button1->click();
    QCOMPARE(w.reportedErrors(), std::vector<std::string>{"Unknown picture extension"});
    QCOMPARE(shown(w), asImage(w.pipeline().picture()));
  }

  // Right after loading, a BMP name gets the loaded file's own bytes; a rendered stage is
  // encoded anew.
  void savingTheLoadedPictureAsBmpKeepsTheFileAsItIs() {
    const std::string pictures = folder("loaded");
    // An eight-bit picture with its own palette: encoding it anew would give 24 bits a pixel, so
    // equal bytes prove that the file was copied.
    QImage palette(200, 150, QImage::Format_Indexed8);
    palette.setColorCount(256);
    for (int i = 0; i < 256; ++i) palette.setColor(i, qRgb(i, 255 - i, i / 2));
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) palette.setPixel(x, y, (x + y) % 256);
    const std::string paletteFile = path(pictures, "a_palette.bmp");
    QVERIFY(palette.save(QString::fromStdString(paletteFile), "bmp"));
    QCOMPARE(bmpBitsPerPixel(paletteFile), 8);
    QVERIFY(QFile::copy(sourceDir_ + "/tests/data/bmpsuite/g/pal8topdown.bmp",
                        QString::fromStdString(path(pictures, "b_top_down.bmp"))));

    TMerovac& w = openWindow();
    chooseFolder(w, pictures);
    const std::string saved = path(folder("loaded_saved"), "vlakno.bmp");
    w.SavePictureDialog1 = [saved] { return saved; };
    // The top-down picture comes first and the palette one second, both saved under the same name,
    // so the second save must replace the first file completely. a_palette.bmp is left selected
    // for the filter step below.
    for (int row : {1, 0}) {
      clickEntry(w, row);
      w.Button1->click();
      QCOMPARE(bytesOf(saved), bytesOf(path(pictures, w.fileText(row).c_str())));
    }
    QTest::mouseClick(w.Btn_LPFilter, Qt::LeftButton);
    QCOMPARE(w.itemIndex(), 0);
    w.Button1->click();
    // The filter's picture is no longer the file's, so its bytes must not be copied any more: the
    // eight bits of the source become 24.
    QCOMPARE(bmpBitsPerPixel(saved), 24);
    QCOMPARE(fileImage(saved), shown(w));
    QVERIFY(w.reportedErrors().empty());
  }
};

int main(int argc, char* argv[]) {
  // Offscreen unless a platform is named: the tests also run on a real X server.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The platform has to be chosen by now, because QApplication reads the variable while it is
  // being built.
  QApplication application(argc, argv);
  // Installed before a test builds its first window; the Czech buttons of the file dialogs and the
  // log menu's own entries depend on it.
  installQtCzech(application);
  GuiTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "gui_test.moc"
