#include "main_unit/file_list_box.hpp"

#include <QDir>

#include "platform/utf8_path.hpp"

FileListBox::FileListBox(QWidget* parent, QStringList patterns)
    : QListWidget(parent), patterns_(std::move(patterns)) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
}

bool FileListBox::setDirectory(const std::string& folder) {
  if (folder == directory_) return false;
  directory_ = folder;
  clear();
  if (!folder.empty()) {
    // Without QDir::Hidden and QDir::System: no hidden files, no devices, sockets or pipes.
    const QDir dir(QString::fromStdString(folder));
    addItems(dir.entryList(patterns_, QDir::Files, QDir::Name | QDir::IgnoreCase));
  }
  // Once the list is on screen its first entry takes the focus, unselected; before that the
  // list has no current entry.
  if (isVisible() && count() > 0) setCurrentRow(0, QItemSelectionModel::NoUpdate);
  return reevaluate();
}

std::string FileListBox::currentFileName() const {
  const QListWidgetItem* current = currentItem();
  if (current == nullptr) return {};
  return merovac::pathInFolder(directory_, current->text().toStdString());
}

bool FileListBox::reevaluate() {
  std::string fileName = currentFileName();
  if (fileName == reportedFileName_) return false;
  reportedFileName_ = std::move(fileName);
  return true;
}

void FileListBox::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  emit mouseClicked();
}

void FileListBox::keyReleaseEvent(QKeyEvent* event) {
  QListWidget::keyReleaseEvent(event);
  emit keyReleased();
}
