/*
 * Gives the forms' number boxes their typing rules and their width. LimitedNumberBox asks
 * typedNumberState while the user types; it checks the text's shape, then leaves the verdict to
 * typedNumber, which also supplies the box's value. Checking and reading therefore agree on what a
 * number is.
 */
#include "konv_unit/form_controls.hpp"

#include <QRegularExpression>

QValidator::State typedNumberState(const QString& text, const QLocale& locale, int decimals) {
  const QString sign = "(" + QRegularExpression::escape(locale.negativeSign()) + "|" +
                       QRegularExpression::escape(locale.positiveSign()) + ")?";
  const QString fraction = decimals > 0 ? "([.,][0-9]{0," + QString::number(decimals) + "})?" : QString();
  const QRegularExpression number(QRegularExpression::anchoredPattern(sign + "[0-9]*" + fraction));
  const QString typed = text.trimmed();
  // Both separators ("1.000,5") may be typed but make no number: the box keeps its value.
  const QRegularExpression bothSeparators(QRegularExpression::anchoredPattern(sign + "[0-9.,]*"));
  if (decimals > 0 && typed.contains('.') && typed.contains(',') && bothSeparators.match(typed).hasMatch())
    return QValidator::Intermediate;
  if (!number.match(typed).hasMatch()) return QValidator::Invalid;
  // The pattern also lets through beginnings such as "" or "-", which are no numbers yet and must
  // stay typable.
  bool isNumber = false;
  typedNumber(text, locale, &isNumber);
  return isNumber ? QValidator::Acceptable : QValidator::Intermediate;
}

double typedNumber(const QString& text, const QLocale& locale, bool* ok) {
  QString typed = text.trimmed();
  // No group separators are typed: a text holding both separators is no number.
  if (typed.contains('.') && typed.contains(',')) {
    if (ok) *ok = false;
    return 0.0;
  }
  // Under a comma locale "2.5" becomes "2,5" before the conversion.
  typed.replace('.', locale.decimalPoint()).replace(',', locale.decimalPoint());
  return locale.toDouble(typed, ok);
}

void fitToWidestValue(QAbstractSpinBox* box) {
  box->resize(std::max(box->width(), box->minimumSizeHint().width()), box->height());
}

FloatSpinEdit* parameterEdit(QWidget* parent, const char* name, int left, int top, int width) {
  auto* edit = placed(new FloatSpinEdit(parent), name, left, top, width, 23);
  edit->setRange(0.01, 999);
  edit->setSingleStep(1);
  edit->setDecimals(2);
  // Comes last, because the minimum size hint depends on the range and decimals set above.
  fitToWidestValue(edit);
  return edit;
}
