// The progress window and its percentage bar.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "src/app/window/percent_progress_bar.h"
#include "src/app/window/progress_window.h"
#include "src/util/progress.h"

namespace pixdoc {
namespace {

// Each test opens its window through the module-level functions, so the fixture only has to close
// it afterwards.
class ProgressWindowTest : public ::testing::Test {
 protected:
  // Closing after every test means CurrentProgressWindow is null when each test starts.
  // UpdatesWithoutAWindowDoNothing asserts exactly that before doing anything else.
  void TearDown() override { CloseProgressWindow(); }
};

TEST_F(ProgressWindowTest, WithoutDetailOnlyTitleAndTimeRemain) {
  // The arguments, as the other tests use them, are: title, detail, see-through flag, owner
  // widget, whether to disable that owner, and whether to show the detail line. Here the detail
  // text is passed, but its line stays hidden.
  ShowProgressWindow("正在检索", "detail", false, nullptr, false, false);
  ProgressWindow* window = CurrentProgressWindow();
  ASSERT_NE(window, nullptr);
  // 49 is the title line (33) plus the elapsed line (13) plus 3 pixels below them, with the detail
  // line and both bars hidden.
  EXPECT_EQ(window->size(), QSize(482, 49));
  EXPECT_EQ(window->geometry().center(), window->screen()->availableGeometry().center());
  EXPECT_EQ(window->TitleLine()->text(), "正在检索");
  EXPECT_EQ(window->TitleLine()->geometry(), QRect(0, 0, 482, 33));
  EXPECT_EQ(window->ElapsedLine()->geometry(), QRect(0, 33, 482, 13));
  EXPECT_TRUE(window->DetailLine()->isHidden());
  EXPECT_TRUE(window->MainBar()->isHidden());
  EXPECT_TRUE(window->DetailBar()->isHidden());
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->isEnabled());
  EXPECT_EQ(window->property("tag").toInt(), kUnskinnedTag);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  // The first text reads "已用时:", while the timer's ticks write "已用:". That difference lets
  // ElapsedTimeIsShownEverySecond tell when the first tick has happened.
  EXPECT_EQ(window->ElapsedLine()->text(), "已用时:0秒 ");
  EXPECT_EQ(window->TimerState(), kTimerRunning);
  EXPECT_TRUE(window->ElapsedTimer()->isActive());
  EXPECT_EQ(window->ElapsedTimer()->interval(), 1000);
}

TEST_F(ProgressWindowTest, WithDetailTheDetailLineStays) {
  ShowProgressWindow("title", "目录:/scans/2019", false, nullptr, false, true);
  ProgressWindow* window = CurrentProgressWindow();
  ASSERT_NE(window, nullptr);
  // 116 - 17 - 17 is 82: title 33 plus detail 33 plus elapsed 13, with the same 3 pixels below as
  // in the test above.
  EXPECT_EQ(window->size(), QSize(482, 116 - 17 - 17));
  EXPECT_FALSE(window->DetailLine()->isHidden());
  EXPECT_EQ(window->DetailLine()->text(), "目录:/scans/2019");
  EXPECT_EQ(window->DetailLine()->geometry(), QRect(0, 33, 482, 33));
  EXPECT_EQ(window->ElapsedLine()->geometry(), QRect(0, 66, 482, 13));
}

TEST_F(ProgressWindowTest, SecondShowReusesTheWindow) {
  ShowProgressWindow("first", "a", false, nullptr, false, false);
  QPointer<ProgressWindow> first = CurrentProgressWindow();
  // The second call turns on see-through and the detail line, but only the texts and the
  // see-through flag follow it.
  ShowProgressWindow("second", "b", true, nullptr, false, true);
  EXPECT_EQ(CurrentProgressWindow(), first.data());
  EXPECT_EQ(first->TitleLine()->text(), "second");
  EXPECT_EQ(first->DetailLine()->text(), "b");
  EXPECT_TRUE(first->SeeThrough());
  // The lines were arranged when the window was made.
  EXPECT_EQ(first->height(), 49);
}

// Each update call and the close call must cope with there being no current window.
TEST_F(ProgressWindowTest, UpdatesWithoutAWindowDoNothing) {
  ASSERT_EQ(CurrentProgressWindow(), nullptr);
  SetProgressWindowTitle("nothing", true);
  SetProgressWindowDetail("nothing", false);
  CloseProgressWindow();
  EXPECT_EQ(CurrentProgressWindow(), nullptr);
}

TEST_F(ProgressWindowTest, TitleAndDetailUpdates) {
  ShowProgressWindow("t", "d", false, nullptr, false, true);
  SetProgressWindowTitle("新标题", true);
  SetProgressWindowDetail("新细节", false);
  EXPECT_EQ(CurrentProgressWindow()->TitleLine()->text(), "新标题");
  EXPECT_EQ(CurrentProgressWindow()->DetailLine()->text(), "新细节");
}

// The wait ends as soon as a tick has rewritten the label, or after 3 seconds at most.
TEST_F(ProgressWindowTest, ElapsedTimeIsShownEverySecond) {
  ShowProgressWindow("t", "d", false, nullptr, false, false);
  QLabel* time = CurrentProgressWindow()->ElapsedLine();
  QTRY_VERIFY_WITH_TIMEOUT(time->text().startsWith("已用:"), 3000);
  // The first tick may report either one second or a count of milliseconds, depending on how much
  // time the timer measured. The trailing space is part of the label text.
  EXPECT_TRUE(time->text() == "已用:1秒 " || time->text().endsWith("毫秒 ")) << time->text().toStdString();
  EXPECT_TRUE(CurrentProgressWindow()->ElapsedTimer()->isActive());
}

// Passing true as the fifth argument disables the owner while the window is up, and closing must
// enable it again.
TEST_F(ProgressWindowTest, CloseStopsTheTimerAndGivesTheOwnerBack) {
  QWidget owner;
  owner.show();
  ShowProgressWindow("t", "d", false, &owner, true, false);
  EXPECT_FALSE(owner.isEnabled());
  QPointer<ProgressWindow> window = CurrentProgressWindow();
  QTimer* timer = window->ElapsedTimer();
  bool timerStoppedBeforeDestruction = false;
  // The flag records the timer's state at the moment the window's destroyed signal fires, so a
  // timer left running until teardown makes the check fail.
  QObject::connect(window.data(), &QObject::destroyed,
                   [&] { timerStoppedBeforeDestruction = !timer->isActive(); });
  CloseProgressWindow();
  // The QPointer is already null without the event loop running, so CloseProgressWindow deletes
  // the window straight away.
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(CurrentProgressWindow(), nullptr);
  EXPECT_TRUE(timerStoppedBeforeDestruction);
  EXPECT_TRUE(owner.isEnabled());
}

// A plain close() stops the timer and marks the stop request, but leaves the window in place;
// TearDown removes it afterwards.
TEST_F(ProgressWindowTest, ClosingTheWindowRequestsTheTimerStop) {
  ShowProgressWindow("t", "d", false, nullptr, false, false);
  ProgressWindow* window = CurrentProgressWindow();
  window->close();
  EXPECT_EQ(window->TimerState(), kTimerStopRequested);
  EXPECT_FALSE(window->ElapsedTimer()->isActive());
}

TEST_F(ProgressWindowTest, CoreProgressOperationsDriveTheWindow) {
  // After this call, the core progress calls below are expected to show, update and close the
  // progress window.
  InstallProgressWindow();
  ShowProgress("检索", "/scans/", {.showDetail = true});
  ASSERT_NE(CurrentProgressWindow(), nullptr);
  SetProgressTitle("检索中", true);
  SetProgressDetail("/scans/a/", true);
  EXPECT_EQ(CurrentProgressWindow()->TitleLine()->text(), "检索中");
  EXPECT_EQ(CurrentProgressWindow()->DetailLine()->text(), "/scans/a/");
  CloseProgress();
  EXPECT_EQ(CurrentProgressWindow(), nullptr);
}

// One row per case. name becomes the suffix of the test name, barPosition is the bar's expected
// integer value(), and label is the expected percent text.
struct BarCase {
  const char* name;
  double minimum;
  double maximum;
  const char* title;
  double position;
  int barPosition;
  const char* label;
};

class PercentProgressBarTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(PercentProgressBarTest, PositionAndLabel) {
  const BarCase& c = GetParam();
  PercentProgressBar bar;
  bar.SetMinValue(c.minimum);
  bar.SetMaxValue(c.maximum);
  bar.SetTitle(QString::fromUtf8(c.title));
  bar.SetPositionValue(c.position);
  EXPECT_EQ(bar.value(), c.barPosition);
  EXPECT_EQ(bar.PercentLabel()->text(), QString::fromUtf8(c.label));
  // The raw position is kept exactly as given, even when the bar ignores it, as in the empty-range
  // and beyond-the-bar cases.
  EXPECT_EQ(bar.PositionValue(), c.position);
}

// Rounding is half to even: 42.5 gives 42 and 43.5 gives 44. In the range 100..300, a position of
// 150 is (150-100)/(300-100) = 25%. A range of 5..5, or a position of 150 on 0..100, leaves the
// bar at 0. A position of 0.2 rounds to 0, so the starting text "0%" stays.
INSTANTIATE_TEST_SUITE_P(
    Rules, PercentProgressBarTest,
    ::testing::Values(BarCase{"HalfGoesToEvenDown", 0, 100, "", 42.5, 42, "42%"},
                      BarCase{"HalfGoesToEvenUp", 0, 100, "", 43.5, 44, "44%"},
                      BarCase{"WithTitle", 0, 100, "扫描", 42.5, 42, "扫描:42%"},
                      BarCase{"OtherRange", 100, 300, "", 150, 25, "25%"},
                      BarCase{"EmptyRangeChangesNothing", 5, 5, "", 7, 0, "0%"},
                      BarCase{"BeyondTheBarIsIgnored", 0, 100, "", 150, 0, "0%"},
                      BarCase{"ZeroKeepsTheStartText", 0, 100, "", 0.2, 0, "0%"}),
    [](const ::testing::TestParamInfo<BarCase>& param) { return param.param.name; });

// A new bar starts with the range 0..100 and shows "0%".
TEST(PercentProgressBarTitleTest, TitleChangeRelabelsThePresentPosition) {
  PercentProgressBar bar;
  EXPECT_EQ(bar.PercentLabel()->text(), "0%");
  EXPECT_EQ(bar.minimum(), 0);
  EXPECT_EQ(bar.maximum(), 100);
  bar.SetPositionValue(60);
  EXPECT_EQ(bar.PercentLabel()->text(), "60%");
  // A title is shown before the percentage, followed by a colon; setting an empty title removes
  // that prefix.
  bar.SetTitle("页");
  EXPECT_EQ(bar.PercentLabel()->text(), "页:60%");
  bar.SetTitle("");
  EXPECT_EQ(bar.PercentLabel()->text(), "60%");
  // A new range alone redraws nothing.
  bar.SetMaxValue(200);
  // The value stays 60 rather than being rescaled to 30 for the range 0..200.
  EXPECT_EQ(bar.value(), 60);
}

TEST(FormatElapsedTest, Cases) {
  const struct {
    long long ms;
    const char* text;
  } cases[] = {{0, "0毫秒"},      {999, "999毫秒"},       {1000, "1秒"},
               {61000, "1分钟1秒"}, {3600000, "1小时"},   {3660500, "1小时1分钟"},
               {90000000, "25小时"}};
  // Below 1000 ms the text is in milliseconds. Zero parts are left out, and 3660500 (1 h 1 min 0.5
  // s) gives "1小时1分钟" with no seconds shown. Hours never roll over into days: 90000000 ms is 25
  // hours.
  for (const auto& c : cases) EXPECT_EQ(FormatElapsed(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace pixdoc
