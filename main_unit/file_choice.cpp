// The folder and file choice: the folder dialog, the file list, a dropped or named path.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include "main_unit/file_list_box.hpp"
#include "main_unit/main_unit.hpp"
#include "main_unit/window_paths.hpp"
#include "platform/error.hpp"
#include "platform/utf8_path.hpp"

// An empty answer leaves the present folder and its list as they are.
void TMerovac::Btn_DirSelectClick() {
  const std::string folder = SelectDirectoryDialog1();
  if (!folder.empty()) openFolder(folder);
}

// The title is set before the list is filled, so that the change handling, if it runs, can still
// replace it with its own.
void TMerovac::openFolder(const std::string& folder) {
  setWindowTitle(QString::fromStdString(folder));
  Edit_Dir->setText(QString::fromStdString(folder));
  setListDirectory(folder);
}

// Changing the folder is not enough to run the change handling: when no entry was current before,
// the current file name is empty both times and nothing is reported.
void TMerovac::setListDirectory(const std::string& folder) {
  if (FileListBox1->setDirectory(folder)) FileListBox1Change();
}

std::string TMerovac::chooseFolder() {
  return programPath(QFileDialog::getExistingDirectory(this, {}, QString::fromStdString(directory())));
}

// Opens a folder as it is, or a file by opening its folder and then picking its entry. Any other
// path throws merovac::Error, so openArguments and dropEvent call this inside handle.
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
  // The folder is already open here, so when the file is not among its entries the window stays in
  // that folder while the error is thrown.
  const QList<QListWidgetItem*> entries = FileListBox1->findItems(info.fileName(), Qt::MatchExactly);
  if (entries.isEmpty())
    throw merovac::Error("\"" + path + "\" is not a picture the list shows (*.png, *.bmp, *.jpg, *.jpeg, *.tif, *.tiff)");
  // As the user's click on the entry picks it.
  FileListBox1->setCurrentItem(entries.first(), QItemSelectionModel::ClearAndSelect);
  FileListBox1->scrollToItem(entries.first());
  // An entry set by the program emits no mouseClicked, so the steps of the mouse handler in
  // wireEvents are repeated here in the same order.
  if (FileListBox1->reevaluate()) FileListBox1Change();
  FileListBox1Click();
}

// The count is checked inside handle too, so that a wrong number of arguments takes the same path
// as a failed opening.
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
  // The same conditions as in dropEvent: one local file or folder, and no batch running.
  if (!batchRunning() && urls.size() == 1 && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TMerovac::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (batchRunning() || urls.size() != 1 || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  const std::string path = programPath(urls.first().toLocalFile());
  handle([this, path] { openPath(path); });
}

// The number of selected entries decides, not the focus: with exactly one selected, that file is
// shown and becomes CurrentFile; with none or several, CurrentFile is emptied.
void TMerovac::FileListBox1Change() {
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

// Refilling replaces the list's entries, so nothing is reread while a batch runs. The change
// handling follows only when the current file name differs afterwards.
void TMerovac::rereadFolder() {
  if (batchRunning()) return;
  if (FileListBox1->reread()) FileListBox1Change();
}

// merovac::FrontEnd: the file list

std::string TMerovac::directory() const { return FileListBox1->directory(); }
int TMerovac::fileCount() const { return FileListBox1->count(); }
// The index must lie between 0 and fileCount() - 1; outside it item() returns null, which is
// dereferenced here and in isFileSelected.
std::string TMerovac::fileText(int index) const { return FileListBox1->item(index)->text().toStdString(); }
bool TMerovac::isFileSelected(int index) const { return FileListBox1->item(index)->isSelected(); }
