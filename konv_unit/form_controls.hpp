#pragma once

#include <QDoubleSpinBox>
#include <QLocale>
#include <QSpinBox>
#include <QValidator>
#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

// Names a control of a form and gives it its place: left, top, width and height in pixels.
template <typename Widget>
Widget* placed(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(name);
  widget->setGeometry(left, top, width, height);
  return widget;
}

// While typing, whether the text can still become a number in the locale: a sign, digits
// and, with decimals, one decimal separator followed by at most that many digits. Either "."
// or "," is taken for the separator, as the settings file takes them, so that a typed point
// is never dropped under a comma locale.
QValidator::State typedNumberState(const QString& text, const QLocale& locale, int decimals);
// The typed number's value: either separator read as the locale's; 0 with `ok` false when
// the text is no number.
double typedNumber(const QString& text, const QLocale& locale, bool* ok = nullptr);

// A number box whose value is the number in its text limited to its minimum and maximum, as
// setting the value limits it: a typed 0 gives the minimum, a number above the maximum the
// maximum. Text that is no number leaves the previous value.
template <typename Box>
class LimitedNumberBox : public Box {
 public:
  using Box::Box;

 protected:
  QValidator::State validate(QString& text, int&) const override {
    return typedNumberState(text, this->locale(), decimals());
  }
  // Qt's fixup drops the locale's group separator, which turns "1.000,5" into a number in a
  // point locale; no group separators are typed here, so nothing is fixed up.
  void fixup(QString&) const override {}
  // The box limits the number to its range.
  decltype(std::declval<Box>().value()) valueFromText(const QString& text) const override {
    const double typed = typedNumber(text, this->locale());
    if constexpr (std::is_same_v<Box, QSpinBox>)
      return int(std::clamp(typed, double(std::numeric_limits<int>::min()),
                            double(std::numeric_limits<int>::max())));
    else
      return typed;
  }

 private:
  int decimals() const {
    if constexpr (std::is_same_v<Box, QSpinBox>)
      return 0;
    else
      return Box::decimals();
  }
};

using FloatSpinEdit = LimitedNumberBox<QDoubleSpinBox>;
using SpinEdit = LimitedNumberBox<QSpinBox>;

// Widens a box to what its widest value needs in the toolkit's font, where the form's
// width is less.
void fitToWidestValue(QAbstractSpinBox* box);

// The parameter of a low-pass filter: 0.01..999 (0.01 at first), step 1, two decimals shown.
FloatSpinEdit* parameterEdit(QWidget* parent, const char* name, int left, int top, int width);
