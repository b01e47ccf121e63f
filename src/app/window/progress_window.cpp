/*
 * Shows one process-wide progress window over the application while long work runs. The free
 * functions create it on first show, update its texts and destroy it on close, all through the
 * guarded pointer progressWindow. WindowProgressDisplay forwards the generic progress calls to
 * them, and InstallProgressWindow registers it. A one-second timer rewrites the elapsed line, and
 * a small state (running, stop requested, stop seen) lets closing wait out its last tick. Shows
 * and updates pump the message queue so the window paints while the caller keeps the thread busy,
 * which is why the pointer is checked again after pumping.
 */
#include "src/app/window/progress_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <memory>

#include "platform/os/message_pump.h"
#include "src/app/window/percent_progress_bar.h"
#include "src/app/window/window_font.h"
#include "src/util/progress.h"

namespace pixdoc {
namespace {

// Becomes null when the window is deleted, which the checks after each pump rely on.
QPointer<ProgressWindow> progressWindow;

std::uint32_t TickCount() {
  // Milliseconds since the first call. Once the count wraps, unsigned subtraction still gives the
  // gap: a start of 4294967000 and a now of 704 differ by 1000.
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  // Wraps like the system's 32-bit tick counter; differences stay right.
  return static_cast<std::uint32_t>(clock.elapsed());
}

QLabel* MakeLine(QWidget* parent, const QString& text, Qt::Alignment alignment) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(alignment);
  QPalette palette = label->palette();
  // The window is disabled so it takes no input; its text stays black.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, Qt::black);
  }
  label->setPalette(palette);
  return label;
}

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Show passes no owner, so ShowProgressWindow takes the application's active window as owner.
class WindowProgressDisplay : public ProgressDisplay {
 public:
  void Show(std::string_view title, std::string_view detail, const ProgressLook& look) override {
    ShowProgressWindow(ToQString(title), ToQString(detail), look.seeThrough, nullptr,
                       look.disableOwner, look.showDetail);
  }
  void SetTitle(std::string_view text, bool repaintNow) override {
    SetProgressWindowTitle(ToQString(text), repaintNow);
  }
  void SetDetail(std::string_view text, bool repaintNow) override {
    SetProgressWindowDetail(ToQString(text), repaintNow);
  }
  void Close() override { CloseProgressWindow(); }
};

}  // namespace

// Kept without a Qt parent so the main window's style sheet never reaches it;
// the owner is only remembered, for enabling and raising it again.
ProgressWindow::ProgressWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("f_qhprogress"));
  setFont(WindowFont());
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, Qt::white);
  }
  setPalette(palette);

  const QString waiting = QStringLiteral("正在处理,请稍等......");
  titleLine_ = MakeLine(this, waiting, Qt::AlignLeft | Qt::AlignVCenter);
  titleLine_->setObjectName(QStringLiteral("Label1"));
  mainBar_ = new PercentProgressBar(this);
  mainBar_->setObjectName(QStringLiteral("pbm"));
  mainBar_->SetMaxValue(100);
  detailBar_ = new PercentProgressBar(this);
  detailBar_->setObjectName(QStringLiteral("pbd"));
  detailBar_->SetMaxValue(100);
  detailLine_ = MakeLine(this, waiting, Qt::AlignCenter);
  detailLine_->setObjectName(QStringLiteral("Label2"));
  detailLine_->hide();
  elapsedLine_ = MakeLine(this, QStringLiteral("已用时:0秒 "), Qt::AlignRight | Qt::AlignVCenter);
  elapsedLine_->setObjectName(QStringLiteral("Label3"));
  elapsedTimer_ = new QTimer(this);
  elapsedTimer_->setObjectName(QStringLiteral("Timer1"));
  // The timer repeats, but each tick stops it and re-arms it, so a slow tick never has a second
  // one queued behind it.
  elapsedTimer_->setInterval(1000);
  connect(elapsedTimer_, &QTimer::timeout, this, &ProgressWindow::OnElapsedTick);

  resize(kDesignedWidth, kDesignedHeight);
  CentreOnScreen();
}

void ProgressWindow::CentreOnScreen() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // availableGeometry leaves out the task bar; moving by the difference of the centres puts the
    // window's middle on the work area's middle. With no primary screen the window stays where it
    // is.
    move(screen->availableGeometry().center() - rect().center());
  }
}

void ProgressWindow::SetSeeThrough(bool on) {
  seeThrough_ = on;
  // See-through means the white background is not painted.
  setAttribute(Qt::WA_TranslucentBackground, on);
  setAutoFillBackground(!on);
}

// Both bars lose their height, as does the detail line when showDetail is false, so height H
// becomes H - 2*kBarHeight - kLineHeight. Only the call that creates the window runs this, so
// later shows keep the first layout.
void ProgressWindow::ArrangeLines(bool showDetail) {
  int height = this->height();
  mainBar_->hide();
  detailBar_->hide();
  height -= kBarHeight + kBarHeight;
  detailLine_->setVisible(showDetail);
  if (!showDetail) height -= kLineHeight;
  resize(width(), height);
  StackLines();
  // Centred as it will be shown, not as designed.
  CentreOnScreen();
}

// Places visible lines top to bottom at full width; hidden ones are skipped, so they leave no gap.
void ProgressWindow::StackLines() {
  const struct {
    QWidget* widget;
    int height;
  } lines[] = {{titleLine_, kLineHeight},
               {mainBar_, kBarHeight},
               {detailBar_, kBarHeight},
               {detailLine_, kLineHeight},
               {elapsedLine_, kTimeHeight}};
  int y = 0;
  for (const auto& line : lines) {
    if (line.widget->isHidden()) continue;
    line.widget->setGeometry(0, y, width(), line.height);
    y += line.height;
  }
}

void ProgressWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  StackLines();
}

void ProgressWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  startTick_ = TickCount();
  elapsedTimer_->stop();
  // Restarting puts the first tick one second after each showing.
  elapsedTimer_->start();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
  if (elapsedTimer_->isActive()) elapsedTimer_->stop();
  timerState_ = kTimerStopRequested;
  QWidget::closeEvent(event);
}

void ProgressWindow::OnElapsedTick() {
  // It is re-armed at the end only while still running, so a stop request made meanwhile takes
  // effect.
  elapsedTimer_->stop();
  if (timerState_ != kTimerRunning) {
    timerState_ = kTimerStopSeen;
    return;
  }
  const std::uint32_t elapsed = TickCount() - startTick_;
  QString text = QStringLiteral("已用:") + QString::fromStdString(FormatElapsed(elapsed)) + u' ';
  if (mainBar_->isVisible() && mainBar_->PositionValue() > 0) {
    // Extrapolates the rate so far: 30000 ms elapsed at position 25 of 100 gives 30000 / 25 * 75 =
    // 90000 ms. This is skipped while the bar is hidden or at zero, which would divide by zero.
    const double remaining = std::nearbyint(elapsed / mainBar_->PositionValue() *
                                            (mainBar_->MaxValue() - mainBar_->PositionValue()));
    text += QStringLiteral("剩余:") +
            QString::fromStdString(FormatElapsed(static_cast<long long>(remaining))) + u' ';
  }
  elapsedLine_->setText(text);
  if (timerState_ == kTimerRunning) {
    elapsedTimer_->start();
  } else {
    timerState_ = kTimerStopSeen;
  }
}

void ProgressWindow::PumpUntilTimerStops() {
  // The timer stays armed between ticks; its next tick sees the request and
  // stops it, so this waits at most one interval.
  while (elapsedTimer_->isActive()) {
    // WaitForMoreEvents blocks until an event arrives, so the loop sleeps rather than spins.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

// Stops the timer, enables, raises and activates the owner that ShowProgressWindow may have
// disabled, then waits again so the timer is inactive when the caller deletes the window.
void ProgressWindow::ReleaseBeforeDestroy() {
  if (timerState_ == kTimerRunning) timerState_ = kTimerStopRequested;
  PumpUntilTimerStops();
  if (QWidget* owner = owner_) {
    owner->setEnabled(true);
    owner->raise();
    owner->activateWindow();
  }
  owner_ = nullptr;
  PumpUntilTimerStops();
}

ProgressWindow* CurrentProgressWindow() { return progressWindow; }

void ShowProgressWindow(const QString& title, const QString& detail, bool seeThrough,
                        QWidget* owner, bool disableOwner, bool showDetail) {
  // The owner is taken before the progress window is shown.
  QWidget* active = owner != nullptr ? owner : QApplication::activeWindow();
  // Created only once; later calls just update the texts and the see-through mode.
  if (progressWindow == nullptr) {
    progressWindow = new ProgressWindow();
    progressWindow->setProperty("tag", kUnskinnedTag);
    progressWindow->ArrangeLines(showDetail);
    progressWindow->setEnabled(false);
  }
  ProgressWindow* window = progressWindow;
  window->SetSeeThrough(seeThrough);
  window->TitleLine()->setText(title);
  window->DetailLine()->setText(detail);
  window->show();
  window->raise();
  window->repaint();
  os::PumpMessages();
  // Pumping may itself run CloseProgressWindow, so the window may be gone here.
  if (progressWindow != window) return;  // closed while the queue was pumped
  window->SetOwner(active);
  // The owner is disabled only once the window has survived the pump, and ReleaseBeforeDestroy
  // enables it again.
  if (active != nullptr && disableOwner) active->setEnabled(false);
}

// Does nothing when no window is open; without repaintNow, the new text paints when the event loop
// next runs.
void SetProgressWindowTitle(const QString& text, bool repaintNow) {
  ProgressWindow* window = progressWindow;
  if (window == nullptr) return;
  window->TitleLine()->setText(text);
  window->raise();
  if (repaintNow) {
    window->repaint();
    os::PumpMessages();
  }
}

void SetProgressWindowDetail(const QString& text, bool repaintNow) {
  ProgressWindow* window = progressWindow;
  if (window == nullptr) return;
  window->DetailLine()->setText(text);
  window->raise();
  if (repaintNow) {
    window->repaint();
    os::PumpMessages();
  }
}

void CloseProgressWindow() {
  os::PumpMessages();
  // The reference is cleared first so nothing reaches a window half-way
  // through its destruction while the queue is pumped.
  std::unique_ptr<ProgressWindow> window(progressWindow.data());
  progressWindow = nullptr;
  if (window != nullptr) {
    try {
      window->ReleaseBeforeDestroy();
    } catch (...) {
      // Destruction errors are swallowed; the reference is already clear.
    }
    // Deleted here; the final pump then handles what release and deletion queued.
    window.reset();
  }
  os::PumpMessages();
}

void InstallProgressWindow() { SetProgressDisplay(std::make_shared<WindowProgressDisplay>()); }

}  // namespace pixdoc
