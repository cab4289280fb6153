#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QPushButton;

// Enter and keypad Enter press a focused push button, as Space does; outside dialogs Qt
// gives them no meaning there.
class EnterPressesButtons : public QObject {
 public:
  explicit EnterPressesButtons(QObject* parent) : QObject(parent) {}
  // Every push button of `window`, created by then.
  void install(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A frame around whichever control of its window holds the keyboard focus, so that every
// stop of the tab order shows, also where the style draws no focus of its own (a radio
// button without a caption, a read-only field, the picture's scroll area).
class FocusFrame : public QWidget {
 public:
  explicit FocusFrame(QWidget* window);
  // The control framed now; none when the focus is outside the window.
  QWidget* framed() const { return target_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow(QWidget* focused);
  void place();

  QPointer<QWidget> target_;
  QList<QPointer<QWidget>> watched_;  // the control and the widgets it lies in
};
