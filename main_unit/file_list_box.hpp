#pragma once

#include <QListWidget>
#include <string>

// The picture files of one folder as merovac::pictureNames lists them, any number selected at
// once.
//
// The current file name is the folder joined with the text of the entry holding the focus,
// empty without one. It is re-evaluated after a refill, a mouse click and a key release;
// the owner runs its change handling when the re-evaluation reports a change. The list
// only signals the user's clicks and key releases, so that the owner handles them inside
// its error report.
class FileListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit FileListBox(QWidget* parent);

  const std::string& directory() const { return directory_; }
  // Another folder refills the list, dropping the selection; no entry is current afterwards,
  // so nothing is shown until the user picks a picture. The same folder does nothing.
  // Returns whether the current file name changed (always false for the same folder).
  bool setDirectory(const std::string& folder);
  // Lists the folder again (files added or removed meanwhile), keeping the selection and the
  // current entry where their files are still listed. Returns whether the current file name
  // changed.
  bool reread();

  std::string currentFileName() const;
  // Whether the current file name differs from the value last reported; remembers it.
  bool reevaluate();

 signals:
  // After the list has handled the release.
  void mouseClicked();
  void keyReleased();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Tab into the list moves no entry into the focus: only the user's pick does.
  void focusInEvent(QFocusEvent* event) override;

 private:
  void fill();

  std::string directory_;
  std::string reportedFileName_;
};
