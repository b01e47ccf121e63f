// The spin edit of the settings panel: a text field with up/down steps whose
// text is what the conversion reads. Typing accepts digits only, up to a
// length; text put in by the program (a restored state) is shown as it is,
// even when it is not a number. Only leaving the field brings an integer
// into the range; a value typed and not yet left is read as typed.
#pragma once

#include <QAbstractSpinBox>
#include <QString>

namespace pixdoc {

class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT

 public:
  SpinEdit(QWidget* parent, int minValue, int maxValue, int maxLength, int value);

  QString Text() const;
  void SetText(const QString& text);

  int MinValue() const { return minValue_; }
  int MaxValue() const { return maxValue_; }
  int MaxLength() const { return maxLength_; }

  void stepBy(int steps) override;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  StepEnabled stepEnabled() const override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The integer in the text brought into the range; non-numbers stay.
  void ClampText();

  int minValue_;
  int maxValue_;
  int maxLength_;
};

}  // namespace pixdoc
