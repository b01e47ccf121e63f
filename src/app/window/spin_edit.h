// The spin edit of the settings panel: a text field with up/down steps whose
// text is what the conversion reads. Typing accepts digits only, up to a
// length; text put in by the program (a restored state) is shown as it is,
// even when it is not a number. Only leaving the field brings an integer
// into the range, by the same rule (ClampSetting) the settings are tested
// with; a value typed and not yet left is read as typed.
#pragma once

#include <QAbstractSpinBox>
#include <QString>

#include "src/settings/conversion_settings.h"

namespace pixdoc {

class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT

 public:
  SpinEdit(QWidget* parent, SettingRange range, int maxLength, int value);

  QString Text() const;
  void SetText(const QString& text);

  SettingRange Range() const { return range_; }
  int MaxLength() const { return maxLength_; }

  // Steps from the value as the conversion reads it, brought into the range
  // first, and keeps the result in the range.
  void stepBy(int steps) override;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  StepEnabled stepEnabled() const override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The integer in the text brought into the range; non-numbers stay.
  void ClampText();

  SettingRange range_;
  int maxLength_;
};

}  // namespace pixdoc
