// A progress bar that shows its percentage as text on a label over the bar:
// "42%", or "Title:42%" when a title is set. The bar itself always runs from
// 0 to 100; MinValue/MaxValue/PositionValue map any real range onto it.
#pragma once

#include <QProgressBar>
#include <QString>

class QLabel;

namespace pixdoc {

class PercentProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit PercentProgressBar(QWidget* parent = nullptr);

  double MinValue() const { return minValue_; }
  double MaxValue() const { return maxValue_; }
  double PositionValue() const { return positionValue_; }
  const QString& Title() const { return title_; }

  // Stored only; the bar is not redrawn until the position changes.
  void SetMinValue(double value);
  void SetMaxValue(double value);
  void SetPositionValue(double value);
  void SetTitle(const QString& title);

  QLabel* PercentLabel() const { return label_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateLabel();

  double minValue_ = 0.0;
  double maxValue_ = 100.0;
  double positionValue_ = 0.0;
  QString title_;
  QLabel* label_;  // child of the bar, freed with it
};

}  // namespace pixdoc
