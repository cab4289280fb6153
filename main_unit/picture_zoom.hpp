#pragma once

#include <QImage>
#include <QObject>
#include <QPoint>

class QLabel;
class QScrollArea;

// The image view's zoom and pan: the mouse wheel zooms about the point under the pointer,
// a drag with the left button pans, fit() shows the whole picture. The picture itself is
// never changed: the view shows a scaled copy of it, enlarged pixel by pixel, reduced
// smoothly with its pure red pixels (the result's lines) kept at least one screen pixel.
class PictureZoom : public QObject {
 public:
  PictureZoom(QScrollArea* area, QLabel* view, QLabel* level);

  // Shows the picture at the current level; a new picture resets the level to 100 %.
  void show(const QImage& picture, bool newPicture);
  // The level times `factor`, the viewport's point `anchor` staying where it is.
  void zoomBy(double factor, QPoint anchor);
  void zoomIn();
  void zoomOut();
  // The whole picture in the viewport (not above 100 %).
  void fit();
  double level() const { return level_; }

  static constexpr double Step = 1.25;
  static constexpr double MinLevel = 1.0 / 32;
  static constexpr double MaxLevel = 32.0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setLevel(double level, QPoint anchor);
  void render();
  QPoint centre() const;

  QScrollArea* const area_;
  QLabel* const view_;
  QLabel* const levelLabel_;
  QImage picture_;
  double level_ = 1.0;
  bool dragging_ = false;
  QPoint dragStart_;
  QPoint scrollAtStart_;
};
