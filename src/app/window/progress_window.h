// The progress window: a small borderless window on top of the program's
// windows with a title line, an optional detail line and the time elapsed
// since it appeared. At most one exists per process; long steps drive it
// through the util progress operations, which this module serves once
// InstallProgressWindow has run.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

class QLabel;
class QTimer;

namespace pixdoc {

class PercentProgressBar;

// The tag that tells the main window's skin to leave a window alone.
inline constexpr int kUnskinnedTag = 99;

// Stop protocol of the elapsed-time timer: the tick that sees a stop
// request leaves the timer off and answers with kTimerStopSeen.
inline constexpr int kTimerRunning = 0;
inline constexpr int kTimerStopRequested = 1;
inline constexpr int kTimerStopSeen = 2;

// The Qt object names are the designed ones ("f_qhprogress", "Label1", "pbm"
// ...; "qh" is the maker's prefix), so the window can be inspected against
// its design; the C++ names say what each part shows.
class ProgressWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDesignedWidth = 482;
  static constexpr int kDesignedHeight = 116;
  static constexpr int kLineHeight = 33;
  static constexpr int kBarHeight = 17;
  static constexpr int kTimeHeight = 13;

  ProgressWindow();

  QLabel* TitleLine() const { return titleLine_; }
  QLabel* DetailLine() const { return detailLine_; }
  QLabel* ElapsedLine() const { return elapsedLine_; }
  // The two percentage bars; the window hides both when it is first shown.
  PercentProgressBar* MainBar() const { return mainBar_; }
  PercentProgressBar* DetailBar() const { return detailBar_; }
  QTimer* ElapsedTimer() const { return elapsedTimer_; }
  int TimerState() const { return timerState_; }
  bool SeeThrough() const { return seeThrough_; }

  void SetOwner(QWidget* owner) { owner_ = owner; }
  void SetSeeThrough(bool on);
  // Hides the bars and, unless shown, the detail line; the window shrinks by
  // what it hides.
  void ArrangeLines(bool showDetail);

  // What must happen while the object is still whole: the timer stopped
  // through its protocol, then the owner given back its input.
  void ReleaseBeforeDestroy();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnElapsedTick();
  void StackLines();
  void CentreOnScreen();
  void PumpUntilTimerStops();

  QLabel* titleLine_;
  PercentProgressBar* mainBar_;
  PercentProgressBar* detailBar_;
  QLabel* detailLine_;
  QLabel* elapsedLine_;
  QTimer* elapsedTimer_;
  int timerState_ = kTimerRunning;
  std::uint32_t startTick_ = 0;
  QPointer<QWidget> owner_;
  bool seeThrough_ = false;
};

// The one progress window, or nullptr.
ProgressWindow* CurrentProgressWindow();

// owner nullptr: the active window, if any.
void ShowProgressWindow(const QString& title, const QString& detail, bool seeThrough,
                        QWidget* owner, bool disableOwner, bool showDetail);
void SetProgressWindowTitle(const QString& text, bool repaintNow);
void SetProgressWindowDetail(const QString& text, bool repaintNow);
// Returns once the window's timer has stopped (up to one tick later).
void CloseProgressWindow();

// Makes ShowProgress/SetProgressTitle/SetProgressDetail/CloseProgress of
// util/progress.h drive this window.
void InstallProgressWindow();

}  // namespace pixdoc
