/*
 * Shows a scaled copy of a picture in a scroll area and turns wheel and drag events of the
 * viewport into zooming and panning. The unscaled picture and the current level are kept, and
 * render() makes a new pixmap from them, so repeated zooming adds no loss. Zoom steps and fit()
 * both go through setLevel(), which limits the level, redraws and then moves the scroll bars so
 * that the anchor point stays put.
 */
#include "main_unit/picture_zoom.hpp"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb markRed = 0xFFFF0000;

// Reduced smoothly, a one-pixel red line would fade into its surroundings: every pure red
// pixel of the picture is drawn again, on the screen pixel it falls on.
QImage reduced(const QImage& picture, QSize size) {
  // The picture must not be null and must hold 32-bit pixels, since the rows are read as QRgb
  // below.
  QImage shown = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const double sx = double(shown.width()) / picture.width();
  const double sy = double(shown.height()) / picture.height();
  for (int y = 0; y < picture.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    // Halving a height of 1000 gives sy = 0.5, so row 999 falls on 499; the min() keeps a product
    // rounded up from passing the last row.
    auto* target = reinterpret_cast<QRgb*>(shown.scanLine(std::min(int(y * sy), shown.height() - 1)));
    for (int x = 0; x < picture.width(); ++x)
      if (row[x] == markRed) target[std::min(int(x * sx), shown.width() - 1)] = markRed;
  }
  return shown;
}

}  // namespace

PictureZoom::PictureZoom(QScrollArea* area, QLabel* view, QLabel* level)
    : QObject(area), area_(area), view_(view), levelLabel_(level) {
  area_->viewport()->installEventFilter(this);
  levelLabel_->setText("100 %");
}

void PictureZoom::show(const QImage& picture, bool newPicture) {
  // RGB32 stores alpha as 0xFF, which the comparison with markRed in reduced() needs.
  picture_ = picture.convertToFormat(QImage::Format_RGB32);
  if (newPicture) level_ = 1.0;
  render();
}

void PictureZoom::render() {
  QPixmap pixmap;
  if (!picture_.isNull()) {
    // At least one pixel each way, so a thin picture at a low level still gives a valid size.
    const QSize size(std::max(1, int(std::lround(picture_.width() * level_))),
                     std::max(1, int(std::lround(picture_.height() * level_))));
    if (level_ == 1.0)
      pixmap = QPixmap::fromImage(picture_);
    else if (level_ > 1.0)
      pixmap = QPixmap::fromImage(picture_.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    else
      pixmap = QPixmap::fromImage(reduced(picture_, size));
  }
  view_->setPixmap(pixmap);
  view_->resize(pixmap.size());
  area_->widget()->setMinimumSize(pixmap.size());
  levelLabel_->setText(QString("%1 %").arg(std::lround(level_ * 100)));
}

QPoint PictureZoom::centre() const { return area_->viewport()->rect().center(); }

void PictureZoom::setLevel(double level, QPoint anchor) {
  level = std::clamp(level, MinLevel, MaxLevel);
  // At a limit, or at an unchanged level, nothing is redrawn or scrolled.
  if (level == level_) return;
  QScrollBar* h = area_->horizontalScrollBar();
  QScrollBar* v = area_->verticalScrollBar();
  // The picture's point under the anchor, before and after.
  const double px = (h->value() + anchor.x()) / level_;
  const double py = (v->value() + anchor.y()) / level_;
  level_ = level;
  render();
  // The widget must have its new size before the scroll bars are set, because their ranges follow
  // from it. With scroll 100 and anchor 60 at level 1, px is 160; at 1.25 the scroll becomes 200 -
  // 60 = 140.
  area_->widget()->adjustSize();
  h->setValue(int(std::lround(px * level_ - anchor.x())));
  v->setValue(int(std::lround(py * level_ - anchor.y())));
}

void PictureZoom::zoomBy(double factor, QPoint anchor) {
  // Steps meet 100 % exactly again: the level is rounded to a power of the step.
  const double steps = std::round(std::log(level_ * factor) / std::log(Step));
  // After fit() the level may lie between steps: zooming in from 0.5 gives 0.625, about -2.1
  // steps, rounded to -2 and thus 0.64.
  setLevel(std::abs(steps) < 1e-9 ? 1.0 : std::pow(Step, steps), anchor);
}

void PictureZoom::zoomIn() { zoomBy(Step, centre()); }
void PictureZoom::zoomOut() { zoomBy(1.0 / Step, centre()); }

void PictureZoom::fit() {
  if (picture_.isNull()) return;
  const QSize room = area_->maximumViewportSize();
  setLevel(std::min({1.0, double(room.width()) / picture_.width(), double(room.height()) / picture_.height()}),
           QPoint(0, 0));
}

bool PictureZoom::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::Wheel: {
      const auto* wheel = static_cast<QWheelEvent*>(event);
      const int notches = wheel->angleDelta().y() / 120;
      if (notches != 0) zoomBy(std::pow(Step, notches), wheel->position().toPoint());
      // Consumed, so the scroll area does not scroll as well.
      return true;
    }
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) return false;
      dragging_ = true;
      dragStart_ = mouse->position().toPoint();
      scrollAtStart_ = {area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value()};
      area_->viewport()->setCursor(Qt::ClosedHandCursor);
      return true;
    }
    case QEvent::MouseMove: {
      if (!dragging_) return false;
      const QPoint moved = static_cast<QMouseEvent*>(event)->position().toPoint() - dragStart_;
      // Measured from the start of the drag, not from the last move: scroll 200 and a pointer 30
      // to the right give 170.
      area_->horizontalScrollBar()->setValue(scrollAtStart_.x() - moved.x());
      area_->verticalScrollBar()->setValue(scrollAtStart_.y() - moved.y());
      return true;
    }
    case QEvent::MouseButtonRelease:
      if (!dragging_) return false;
      dragging_ = false;
      area_->viewport()->unsetCursor();
      return true;
    default:
      return false;
  }
}
