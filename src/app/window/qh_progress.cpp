/*
 * Implements the single progress window, the free functions that show, update and close it, and
 * the adapter that lets util/progress drive them. The window is reached only through a guarded
 * pointer, and each function reads that pointer first and does nothing when it is null. Showing
 * creates the window on first use, arranges its lines once, sets the texts, pumps the event queue
 * and then disables the owner. Closing clears the pointer, stops the elapsed-time timer through
 * its tag protocol, re-enables the owner and deletes the window. A one-second timer rewrites the
 * time line, adding a remaining-time estimate when the main bar is visible and has progress.
 */
#include "app/window/qh_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <memory>

#include "app/window/qh_progress_bar.h"
#include "app/window/window_font.h"
#include "os/message_pump.h"
#include "util/progress.h"

namespace pixdoc {
namespace {

// A QPointer, so the reference turns null by itself if the window is deleted some other way.
QPointer<Tf_qhprogress> progressWindow;

// Milliseconds since the first call; the static clock starts on that call, and only differences of
// two readings are used.
std::uint32_t TickCount() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  // Wraps like the system's 32-bit tick counter; differences stay right.
  return static_cast<std::uint32_t>(clock.elapsed());
}

// The label is owned by parent through Qt's object tree and is deleted with the window.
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

// Uses the view's explicit length, so the text need not end in a null character.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Show always passes a null owner, so whichever window is active at that moment becomes the owner.
class QhProgressDisplay : public ProgressDisplay {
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
Tf_qhprogress::Tf_qhprogress()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("f_qhprogress"));
  setFont(WindowFont());
  // Together with WindowDoesNotAcceptFocus, showing the window does not take activation from the
  // window the user is working in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    // White in every group, because the window is shown disabled and the disabled group is the one
    // it paints with.
    palette.setColor(group, QPalette::Window, Qt::white);
  }
  setPalette(palette);

  const QString waiting = QStringLiteral("正在处理,请稍等......");
  label1_ = MakeLine(this, waiting, Qt::AlignLeft | Qt::AlignVCenter);
  label1_->setObjectName(QStringLiteral("Label1"));
  pbm_ = new TQHProgressBar(this);
  pbm_->setObjectName(QStringLiteral("pbm"));
  // Both bars count in percent, from 0 to 100.
  pbm_->SetMaxValue(100);
  pbd_ = new TQHProgressBar(this);
  pbd_->setObjectName(QStringLiteral("pbd"));
  pbd_->SetMaxValue(100);
  label2_ = MakeLine(this, waiting, Qt::AlignCenter);
  label2_->setObjectName(QStringLiteral("Label2"));
  // Stays hidden until ArrangeLines decides whether the detail line is shown.
  label2_->hide();
  label3_ = MakeLine(this, QStringLiteral("已用时:0秒 "), Qt::AlignRight | Qt::AlignVCenter);
  label3_->setObjectName(QStringLiteral("Label3"));
  timer1_ = new QTimer(this);
  timer1_->setObjectName(QStringLiteral("Timer1"));
  // One tick per second; each tick stops the timer and restarts it at its end, which gives the
  // stop protocol a point to act between ticks.
  timer1_->setInterval(1000);
  connect(timer1_, &QTimer::timeout, this, &Tf_qhprogress::Timer1Timer);

  resize(kDesignedWidth, kDesignedHeight);
  // Centred at the designed size; ArrangeLines centres again after shrinking.
  CentreOnScreen();
}

void Tf_qhprogress::CentreOnScreen() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Puts the window's centre on the centre of the screen's available area; with no primary
    // screen the window stays where it is.
    move(screen->availableGeometry().center() - rect().center());
  }
}

void Tf_qhprogress::SetSeeThrough(bool on) {
  seeThrough_ = on;
  // See-through means the white background is not painted.
  setAttribute(Qt::WA_TranslucentBackground, on);
  setAutoFillBackground(!on);
}

void Tf_qhprogress::ArrangeLines(bool showDetail) {
  int height = this->height();
  pbm_->hide();
  pbd_->hide();
  // Subtracts from the current height, so it is meant to run once, right after creation. With the
  // designed 116 pixels, dropping both bars leaves 82, and dropping the detail line as well leaves
  // 49; the stacked lines fill 79 or 46 of these.
  height -= kBarHeight + kBarHeight;
  label2_->setVisible(showDetail);
  if (!showDetail) height -= kLineHeight;
  resize(width(), height);
  StackLines();
  // Centred as it will be shown, not as designed.
  CentreOnScreen();
}

void Tf_qhprogress::StackLines() {
  const struct {
    QWidget* widget;
    int height;
  } lines[] = {{label1_, kLineHeight},
               {pbm_, kBarHeight},
               {pbd_, kBarHeight},
               {label2_, kLineHeight},
               {label3_, kTimeHeight}};
  int y = 0;
  for (const auto& line : lines) {
    // isHidden rather than isVisible: before the window is shown every child reports not visible,
    // but only the explicitly hidden lines must be skipped.
    if (line.widget->isHidden()) continue;
    line.widget->setGeometry(0, y, width(), line.height);
    y += line.height;
  }
}

void Tf_qhprogress::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  StackLines();
}

void Tf_qhprogress::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Time counts from each showing; stopping and then starting restarts the one-second interval
  // even if the timer was running.
  startTick_ = TickCount();
  timer1_->stop();
  timer1_->start();
}

void Tf_qhprogress::closeEvent(QCloseEvent* event) {
  if (timer1_->isActive()) timer1_->stop();
  // A tick already queued sees this request and leaves the timer off.
  timerTag_ = kTimerStopRequested;
  QWidget::closeEvent(event);
}

void Tf_qhprogress::Timer1Timer() {
  timer1_->stop();
  // Any tag other than running means a stop was requested; the tick records that it saw it and
  // leaves the timer stopped, which is what ends PumpUntilTimerStops.
  if (timerTag_ != kTimerRunning) {
    timerTag_ = kTimerStopSeen;
    return;
  }
  const std::uint32_t elapsed = TickCount() - startTick_;
  QString text = QStringLiteral("已用:") + QString::fromStdString(FormatElapsed(elapsed)) + u' ';
  // Assumes a constant rate: elapsed time per unit of progress times the units left. At 20000 ms
  // and a position of 40 of 100 this gives 20000 / 40 * 60 = 30000 ms.
  if (pbm_->isVisible() && pbm_->PositionValue() > 0) {
    const double remaining = std::nearbyint(elapsed / pbm_->PositionValue() *
                                            (pbm_->MaxValue() - pbm_->PositionValue()));
    text += QStringLiteral("剩余:") +
            QString::fromStdString(FormatElapsed(static_cast<long long>(remaining))) + u' ';
  }
  label3_->setText(text);
  if (timerTag_ == kTimerRunning) {
    // Restarted only while still running, so the next second counts from the end of this tick.
    timer1_->start();
  } else {
    timerTag_ = kTimerStopSeen;
  }
}

void Tf_qhprogress::PumpUntilTimerStops() {
  // The timer stays armed between ticks; its next tick sees the request and
  // stops it, so this waits at most one interval.
  while (timer1_->isActive()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
}

void Tf_qhprogress::ReleaseBeforeDestroy() {
  // A request already made, or already seen, is left as it is.
  if (timerTag_ == kTimerRunning) timerTag_ = kTimerStopRequested;
  PumpUntilTimerStops();
  // Read through the QPointer, so an owner deleted in the meantime is skipped.
  if (QWidget* owner = owner_) {
    owner->setEnabled(true);
    owner->raise();
    owner->activateWindow();
  }
  owner_ = nullptr;
  // With the timer already stopped, this second wait returns at once.
  PumpUntilTimerStops();
}

Tf_qhprogress* ProgressWindow() { return progressWindow; }

void ShowProgressWindow(const QString& title, const QString& detail, bool seeThrough,
                        QWidget* owner, bool disableOwner, bool showDetail) {
  // The active window is read before the progress window is shown.
  QWidget* active = owner != nullptr ? owner : QApplication::activeWindow();
  if (progressWindow == nullptr) {
    progressWindow = new Tf_qhprogress();
    progressWindow->setProperty("tag", kUnskinnedTag);
    // Arranged only when created, so a later Show keeps the first call's showDetail choice.
    progressWindow->ArrangeLines(showDetail);
    progressWindow->setEnabled(false);
  }
  Tf_qhprogress* window = progressWindow;
  window->SetSeeThrough(seeThrough);
  window->Label1()->setText(title);
  window->Label2()->setText(detail);
  window->show();
  window->raise();
  window->repaint();
  // Pumping paints the window before the caller's long step goes on, but it can also run a
  // CloseProgressWindow.
  os::PumpMessages();
  if (progressWindow != window) return;  // closed while the queue was pumped
  window->SetOwner(active);
  // The owner is recorded and disabled only after the pump, so a window closed during it never
  // disables an owner that nothing would enable again.
  if (active != nullptr && disableOwner) active->setEnabled(false);
}

void SetProgressWindowTitle(const QString& text, bool repaintNow) {
  Tf_qhprogress* window = progressWindow;
  if (window == nullptr) return;
  window->Label1()->setText(text);
  window->raise();
  // repaintNow paints at once and pumps the queue, instead of waiting for the event loop to
  // repaint.
  if (repaintNow) {
    window->repaint();
    os::PumpMessages();
  }
}

void SetProgressWindowDetail(const QString& text, bool repaintNow) {
  Tf_qhprogress* window = progressWindow;
  if (window == nullptr) return;
  window->Label2()->setText(text);
  window->raise();
  if (repaintNow) {
    window->repaint();
    os::PumpMessages();
  }
}

void CloseProgressWindow() {
  // Pending events, ticks among them, run before the teardown starts.
  os::PumpMessages();
  // The reference is cleared first so nothing reaches a window half-way
  // through its destruction while the queue is pumped.
  std::unique_ptr<Tf_qhprogress> window(progressWindow.data());
  progressWindow = nullptr;
  if (window != nullptr) {
    try {
      window->ReleaseBeforeDestroy();
    } catch (...) {
      // Destruction errors are swallowed; the reference is already clear.
    }
    // The window is deleted even when the release steps threw.
    window.reset();
  }
  os::PumpMessages();
}

// util/progress holds the adapter through a shared pointer and sends each progress call here from
// then on.
void InstallProgressWindow() { SetProgressDisplay(std::make_shared<QhProgressDisplay>()); }

}  // namespace pixdoc
