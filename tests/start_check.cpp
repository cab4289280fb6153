// The start check of a deployed window: started from the program's own folder (its DLLs,
// plugins and samples beside it) on the system's real platform, in a current folder without
// a settings file. It opens the window as merovac does, picks a sample, measures it through
// the five step buttons, saves the shown picture as a PNG, takes a screenshot, closes the
// window through its event loop and checks the settings file written on closing.
//
// Usage: start_check <screenshot.png>. Prints one line per step and every failure; the exit
// code is 0 when everything held.

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "settings/settings.hpp"
#include "main_unit/file_list_box.hpp"
#include "main_unit/main_unit.hpp"

namespace {

constexpr char sample[] = "fibre_0deg_w120.bmp";
constexpr char savedPicture[] = "vlakno.png";

int failures = 0;

void report(bool held, const QString& what) {
  std::fprintf(held ? stdout : stderr, "%s: %s\n", held ? "ok" : "FAILED", qUtf8Printable(what));
  std::fflush(held ? stdout : stderr);
  if (!held) ++failures;
}

int rowOf(const TMerovac& w, const QString& name) {
  for (int row = 0; row < w.FileListBox1->count(); ++row)
    if (w.FileListBox1->item(row)->text() == name) return row;
  return -1;
}

void drive(TMerovac& w, const QString& screenshot) {
  report(QTest::qWaitForWindowExposed(&w), "the window is shown");
  report(w.windowTitle() == "Merovac", "its title is \"" + w.windowTitle() + "\"");
  const int row = rowOf(w, sample);
  report(row >= 0, QString("the list shows the samples of %1 (%2 entries)")
                       .arg(QString::fromStdString(w.directory()))
                       .arg(w.FileListBox1->count()));
  if (row < 0) return;

  FileListBox* list = w.FileListBox1;
  list->scrollToItem(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(row)).center());
  report(w.pipeline().state().CurrentFile == w.pipeline().pathInDirectory(sample),
         "the sample is chosen: " + QString::fromStdString(w.pipeline().state().CurrentFile));
  for (QPushButton* step :
       {w.Btn_LPFilter, w.Btn_Grad, w.Btn_LPfilter2, w.Btn_Prahovani, w.Btn_Analyze})
    QTest::mouseClick(step, Qt::LeftButton);
  const QString lastLine = w.Memo1->toPlainText().section('\n', -1);
  report(w.reportedErrors().empty() && w.itemIndex() == 4 && lastLine.startsWith("prumer vlakna: "),
         "measured through the five steps: " + lastLine + " (" + w.verdictText() + ")");

  w.SavePictureDialog1 = [] { return std::string(savedPicture); };
  w.Button1->click();
  const QImage saved(savedPicture, "png");
  report(w.reportedErrors().empty() && saved.size() == QSize(w.pipeline().picture().width(),
                                                             w.pipeline().picture().height()),
         QString("the shown picture is saved as %1").arg(savedPicture));

  // The window as drawn, not the screen: maximized on an X server without a window manager
  // (wine on Xvfb), it reaches past the screen's edges.
  report(w.grab().save(screenshot, "png"), "screenshot " + screenshot);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: start_check <screenshot.png>\n");
    return 2;
  }
  report(!QFile::exists(merovac::settingsFileName), "no settings file before the start");
  auto window = std::make_unique<TMerovac>(TMerovac::ErrorReport::RecordOnly);
  window->show();
  QTimer::singleShot(0, window.get(), [&] {
    drive(*window, arguments[1]);
    window->close();
  });
  report(QApplication::exec() == 0, "the event loop ended on closing the window");
  window.reset();

  QFile settings(merovac::settingsFileName);
  const bool opened = settings.open(QIODevice::ReadOnly);
  const QByteArray text = settings.readAll();
  report(opened && text.startsWith("[HODNOTY]\r\n") && text.endsWith("\r\n") &&
             text.count('\n') == text.count("\r\n"),
         QString("%1 written with CR LF line ends:\n%2").arg(merovac::settingsFileName,
                                                             QString::fromUtf8(text).trimmed()));
  report(failures == 0, QString("%1 failure(s)").arg(failures));
  return failures == 0 ? 0 : 1;
}
