/*
 * Builds the number boxes shared by the forms and decides which typed text they accept. The boxes'
 * validator passes its text, locale and decimals to the check here on each edit.
 */
#include "konv_unit/form_controls.hpp"

#include <QRegularExpression>

QValidator::State typedNumberState(const QString& text, const QLocale& locale, int decimals) {
  const QString sign = "(" + QRegularExpression::escape(locale.negativeSign()) + "|" +
                       QRegularExpression::escape(locale.positiveSign()) + ")?";
  const QString fraction =
      decimals > 0 ? "(" + QRegularExpression::escape(locale.decimalPoint()) + "[0-9]{0," +
                         QString::number(decimals) + "})?"
                   : QString();
  // Anchoring makes the whole text match. With two decimals and a decimal comma, "12,3" is
  // acceptable, "-" intermediate and "1,234" invalid.
  const QRegularExpression number(QRegularExpression::anchoredPattern(sign + "[0-9]*" + fraction));
  const QString typed = text.trimmed();
  if (!number.match(typed).hasMatch()) return QValidator::Invalid;
  bool isNumber = false;
  locale.toDouble(typed, &isNumber);
  return isNumber ? QValidator::Acceptable : QValidator::Intermediate;
}

void fitToWidestValue(QAbstractSpinBox* box) {
  box->resize(std::max(box->width(), box->minimumSizeHint().width()), box->height());
}

FloatSpinEdit* parameterEdit(QWidget* parent, const char* name, int left, int top, int width) {
  auto* edit = placed(new FloatSpinEdit(parent), name, left, top, width, 23);
  edit->setRange(0.01, 999);
  edit->setSingleStep(1);
  edit->setDecimals(2);
  // Comes after the range and decimals, because the size hint is computed from the texts of the
  // limits.
  fitToWidestValue(edit);
  return edit;
}
