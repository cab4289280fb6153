/*
 * Lets Enter click push buttons and draws a frame around the focused control, both through event
 * filters. On each change of focus the frame drops its old filters, then watches the new control
 * and the widgets around it. Their moves, resizes, shows and hides place the frame again.
 */
#include "main_unit/keyboard.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

void EnterPressesButtons::install(QWidget* window) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) button->installEventFilter(this);
}

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // The cast holds because install() puts this filter on push buttons only.
  auto* button = static_cast<QPushButton*>(watched);
  if (button->isEnabled()) button->click();
  // The key is consumed even when the button is disabled.
  return true;
}

namespace {
constexpr int frameWidth = 2;
}

FocusFrame::FocusFrame(QWidget* window) : QWidget(window) {
  setObjectName("FocusFrame");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

void FocusFrame::follow(QWidget* focused) {
  // An entry is null when its widget has been destroyed meanwhile.
  for (QWidget* w : watched_)
    if (w != nullptr) w->removeEventFilter(this);
  watched_.clear();
  target_ = focused != nullptr && focused->window() == window() ? focused : nullptr;
  if (target_ == nullptr) {
    hide();
    return;
  }
  // Moves and resizes of the control or of anything it lies in (a scrolled panel) move it.
  for (QWidget* w = target_; w != nullptr && w != window(); w = w->parentWidget()) {
    w->installEventFilter(this);
    watched_.append(w);
  }
  place();
}

void FocusFrame::place() {
  if (target_ == nullptr || !target_->isVisible()) {
    hide();
    return;
  }
  // A 248 x 23 control at (8, 40) in the window gets a 252 x 27 frame at (6, 38).
  const QRect around = QRect(target_->mapTo(window(), QPoint(0, 0)), target_->size())
                           .adjusted(-frameWidth, -frameWidth, frameWidth, frameWidth);
  setGeometry(around);
  raise();
  show();
}

bool FocusFrame::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      place();
      break;
    default:
      break;
  }
  // The filter only observes, so the widgets still receive their events.
  return false;
}

void FocusFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPen pen(palette().color(QPalette::Highlight), frameWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  // The pen is centred on the line it draws, so insetting by half its width, 1 pixel, keeps the
  // whole stroke inside the widget.
  painter.drawRect(QRectF(rect()).adjusted(frameWidth / 2.0, frameWidth / 2.0, -frameWidth / 2.0,
                                           -frameWidth / 2.0));
}
