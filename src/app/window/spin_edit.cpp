#include "app/window/spin_edit.h"

#include <QLineEdit>
#include <algorithm>

#include "settings/conversion_settings.h"

namespace pixdoc {
namespace {

bool IsInteger(const QString& text) {
  bool ok = false;
  text.toInt(&ok, 10);
  return ok;
}

}  // namespace

SpinEdit::SpinEdit(QWidget* parent, int minValue, int maxValue, int maxLength, int value)
    : QAbstractSpinBox(parent), minValue_(minValue), maxValue_(maxValue), maxLength_(maxLength) {
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  lineEdit()->setText(QString::number(value));
}

QString SpinEdit::Text() const { return lineEdit()->text(); }

void SpinEdit::SetText(const QString& text) { lineEdit()->setText(text); }

QValidator::State SpinEdit::validate(QString& input, int& /*pos*/) const {
  if (input.size() > maxLength_) return QValidator::Invalid;
  for (QChar c : input) {
    if (c < u'0' || c > u'9') return QValidator::Invalid;
  }
  return QValidator::Acceptable;
}

void SpinEdit::stepBy(int steps) {
  int value = SpinTextValue(Text().toStdString());
  long long next = static_cast<long long>(value) + steps;
  next = std::clamp<long long>(next, minValue_, maxValue_);
  SetText(QString::number(next));
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  return StepUpEnabled | StepDownEnabled;
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
  ClampText();
  QAbstractSpinBox::focusOutEvent(event);
}

void SpinEdit::ClampText() {
  const QString text = Text();
  if (!IsInteger(text)) return;
  int value = text.toInt();
  int clamped = std::clamp(value, minValue_, maxValue_);
  if (clamped != value) SetText(QString::number(clamped));
}

}  // namespace pixdoc
