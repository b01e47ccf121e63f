#include "src/app/window/percent_progress_bar.h"

#include <QLabel>
#include <QResizeEvent>
#include <cmath>

namespace pixdoc {

PercentProgressBar::PercentProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
  label_ = new QLabel(QStringLiteral("0%"), this);
  label_->setAlignment(Qt::AlignCenter);
  label_->setAttribute(Qt::WA_TranslucentBackground);
  label_->setAutoFillBackground(false);
  label_->setGeometry(rect());
}

void PercentProgressBar::SetMinValue(double value) {
  if (value != minValue_) minValue_ = value;
}

void PercentProgressBar::SetMaxValue(double value) {
  if (value != maxValue_) maxValue_ = value;
}

void PercentProgressBar::SetPositionValue(double value) {
  if (value == positionValue_) return;
  positionValue_ = value;
  const double span = maxValue_ - minValue_;
  if (span == 0.0) return;
  // Halves go to the even neighbour (42.5 -> 42), as the default rounding
  // mode does.
  const double percent = std::nearbyint((value - minValue_) * 100.0 / span);
  const int position = static_cast<int>(percent);
  if (position == this->value()) return;
  setValue(position);
  UpdateLabel();
}

void PercentProgressBar::SetTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  UpdateLabel();
}

void PercentProgressBar::UpdateLabel() {
  // The bar ignores positions outside 0..100, so the text shows the bar's
  // own position rather than the computed one.
  const QString percent = QString::number(value()) + u'%';
  label_->setText(title_.isEmpty() ? percent : title_ + u':' + percent);
}

void PercentProgressBar::resizeEvent(QResizeEvent* event) {
  QProgressBar::resizeEvent(event);
  label_->setGeometry(rect());
}

}  // namespace pixdoc
