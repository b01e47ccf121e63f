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
#include <string_view>

class QLabel;
class QTimer;

namespace pixdoc {

class TQHProgressBar;

// The tag that tells the main window's skin to leave a window alone.
inline constexpr int kUnskinnedTag = 99;

// Stop protocol of the elapsed-time timer, kept in its tag.
inline constexpr int kTimerRunning = 0;
inline constexpr int kTimerStopRequested = 1;
inline constexpr int kTimerStopSeen = 2;

class Tf_qhprogress : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDesignedWidth = 482;
  static constexpr int kDesignedHeight = 116;
  static constexpr int kLineHeight = 33;
  static constexpr int kBarHeight = 17;
  static constexpr int kTimeHeight = 13;

  Tf_qhprogress();

  QLabel* Label1() const { return label1_; }
  QLabel* Label2() const { return label2_; }
  QLabel* Label3() const { return label3_; }
  TQHProgressBar* pbm() const { return pbm_; }
  TQHProgressBar* pbd() const { return pbd_; }
  QTimer* Timer1() const { return timer1_; }
  int TimerTag() const { return timerTag_; }
  QWidget* Owner() const { return owner_; }
  bool SeeThrough() const { return seeThrough_; }

  void SetOwner(QWidget* owner) { owner_ = owner; }
  void SetSeeThrough(bool on);
  // Hides the bars and, unless shown, the detail line; the window shrinks by
  // what it hides.
  void ArrangeLines(bool showDetail);

  // The destruction steps that must run before the object goes: stop the
  // timer through its protocol, then give the owner back its input.
  void ReleaseBeforeDestroy();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Timer1Timer();
  void StackLines();
  void CentreOnScreen();
  void PumpUntilTimerStops();

  QLabel* label1_;
  TQHProgressBar* pbm_;
  TQHProgressBar* pbd_;
  QLabel* label2_;
  QLabel* label3_;
  QTimer* timer1_;
  int timerTag_ = kTimerRunning;
  std::uint32_t startTick_ = 0;
  QPointer<QWidget> owner_;
  bool seeThrough_ = false;
};

// The one progress window, or nullptr.
Tf_qhprogress* ProgressWindow();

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
