/*
 * Shows the picture names of a folder and works out whether the current file name has changed
 * since it was last reported. Setting another folder and rereading the same one both refill the
 * list and end in reevaluate, which compares and remembers the name. After clicks and key releases
 * the owner calls reevaluate itself.
 */
#include "main_unit/file_list_box.hpp"

#include "picture_files/picture_folder.hpp"
#include "platform/error.hpp"
#include "platform/utf8_path.hpp"

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
}

bool FileListBox::setDirectory(const std::string& folder) {
  if (folder == directory_) return false;
  directory_ = folder;
  fill();
  return reevaluate();
}

bool FileListBox::reread() {
  // The texts are copied before fill, whose clear() deletes the items.
  QStringList selected;
  for (const QListWidgetItem* item : selectedItems()) selected << item->text();
  const QString current = currentItem() != nullptr ? currentItem()->text() : QString();
  fill();
  for (int row = 0; row < count(); ++row) {
    QListWidgetItem* entry = item(row);
    // NoUpdate moves the focus without touching the selection, which is restored entry by entry.
    if (entry->text() == current) setCurrentItem(entry, QItemSelectionModel::NoUpdate);
    if (selected.contains(entry->text())) entry->setSelected(true);
  }
  return reevaluate();
}

void FileListBox::fill() {
  clear();
  if (directory_.empty()) return;
  try {
    for (const std::string& name : merovac::pictureNames(directory_))
      addItem(QString::fromStdString(name));
  } catch (const merovac::Error&) {
    // A folder that cannot be read lists nothing.
  }
  selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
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
  // The base class goes first, so that the selection and current entry are up to date when the
  // owner hears of the click.
  QListWidget::mouseReleaseEvent(event);
  emit mouseClicked();
}

void FileListBox::focusInEvent(QFocusEvent* event) {
  // Read before the base class runs, which may make an entry current when the list gains the
  // focus.
  const bool hadCurrent = currentItem() != nullptr;
  QListWidget::focusInEvent(event);
  if (!hadCurrent) selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

void FileListBox::keyReleaseEvent(QKeyEvent* event) {
  QListWidget::keyReleaseEvent(event);
  emit keyReleased();
}
