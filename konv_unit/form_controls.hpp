#pragma once

#include <QDoubleSpinBox>

// Names a control of a form and gives it its place: left, top, width and height in pixels.
template <typename Widget>
Widget* placed(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(name);
  widget->setGeometry(left, top, width, height);
  return widget;
}

// The parameter of a low-pass filter: 0.01..999 (0.01 at first), step 1, two decimals shown.
inline QDoubleSpinBox* parameterEdit(QWidget* parent, const char* name, int left, int top,
                                     int width) {
  auto* edit = placed(new QDoubleSpinBox(parent), name, left, top, width, 23);
  edit->setRange(0.01, 999);
  edit->setSingleStep(1);
  edit->setDecimals(2);
  return edit;
}
