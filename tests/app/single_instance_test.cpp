// The program itself: one instance per user; a second start ends at once
// without a window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <string>

#include "tests/app/window_test_support.h"

namespace pixdoc {
namespace {

using testing::ScratchFolder;

const QString kProgram = QStringLiteral(PIXDOC_BIN_DIR "/pixdoc");

QProcessEnvironment ProgramEnvironment(const ScratchFolder& scratch) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(scratch.Path() + "run"));
  environment.insert("QHSOFT_HOME", QString::fromStdString(scratch.Path() + "home/"));
  environment.insert("PIXDOC_STARTUP_PROBE", "stay");
  return environment;
}

TEST(SingleInstanceTest, SecondStartEndsAtOnceWithoutAWindow) {
  ScratchFolder scratch;
  mkdir((scratch.Path() + "run").c_str(), 0700);
  QProcess first;
  first.setProcessEnvironment(ProgramEnvironment(scratch));
  first.start(kProgram, {});
  ASSERT_TRUE(first.waitForStarted(10000));
  // The first instance reports once its window is up and its settings are back.
  QByteArray firstOutput;
  while (!firstOutput.contains("startup") && first.waitForReadyRead(15000)) {
    firstOutput += first.readAllStandardOutput();
  }
  ASSERT_TRUE(firstOutput.contains("startup")) << firstOutput.toStdString();

  QProcess second;
  second.setProcessEnvironment(ProgramEnvironment(scratch));
  second.start(kProgram, {});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  // No window came up: the second one never reached its start-up report.
  EXPECT_FALSE(second.readAllStandardOutput().contains("startup"));

  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(10000));

  // With the first one gone, the next start gets its window again.
  QProcess third;
  QProcessEnvironment environment = ProgramEnvironment(scratch);
  environment.insert("PIXDOC_STARTUP_PROBE", "quit");
  third.setProcessEnvironment(environment);
  third.start(kProgram, {});
  ASSERT_TRUE(third.waitForFinished(20000));
  EXPECT_EQ(third.exitCode(), 0);
  EXPECT_TRUE(third.readAllStandardOutput().contains("startup"));
}

}  // namespace
}  // namespace pixdoc
