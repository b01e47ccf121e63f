/*
 * Implements SpinEdit on QAbstractSpinBox, keeping its value only as text in the line edit.
 * Validation limits typing, stepping reads and clamps that text, and losing focus clamps it again.
 */
#include "src/app/window/spin_edit.h"

#include <QLineEdit>

namespace pixdoc {

SpinEdit::SpinEdit(QWidget* parent, SettingRange range, int maxLength, int value)
    : QAbstractSpinBox(parent), range_(range), maxLength_(maxLength) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  lineEdit()->setText(QString::number(value));
}

QString SpinEdit::Text() const { return lineEdit()->text(); }

void SpinEdit::SetText(const QString& text) { lineEdit()->setText(text); }

QValidator::State SpinEdit::validate(QString& input, int& /*pos*/) const {
  // Empty text is Acceptable, since the loop finds nothing to reject; a sign or a space is refused
  // as it is typed.
  if (input.size() > maxLength_) return QValidator::Invalid;
  for (QChar c : input) {
    if (c < u'0' || c > u'9') return QValidator::Invalid;
  }
  return QValidator::Acceptable;
}

void SpinEdit::stepBy(int steps) {
  // Clamping before the step keeps the sum far from the int limits whatever
  // a restored state put into the text.
  const int value = ClampSetting(SpinTextValue(Text().toStdString()), range_);
  SetText(QString::number(ClampSetting(value + steps, range_)));
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  // Both directions are always enabled; at a limit stepBy clamps, so the value stays at the limit.
  return StepUpEnabled | StepDownEnabled;
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
  ClampText();
  QAbstractSpinBox::focusOutEvent(event);
}

void SpinEdit::ClampText() {
  const QString text = Text();
  bool isInteger = false;
  const int value = text.toInt(&isInteger, 10);
  // Text that is no integer, such as a restored non-number or digits beyond the int range, is left
  // untouched.
  if (!isInteger) return;
  const int clamped = ClampSetting(value, range_);
  if (clamped != value) SetText(QString::number(clamped));
}

}  // namespace pixdoc
