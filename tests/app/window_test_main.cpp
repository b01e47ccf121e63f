// One QApplication for all window tests, on the offscreen platform unless
// the caller chose another. Messages are recorded instead of shown, so no
// modal box ever waits for a click.
#include <gtest/gtest.h>

#include <QApplication>

#include "src/app/window/window_services.h"
#include "tests/app/window_test_support.h"
#include "tests/support/private_home.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Start-up deploys the encoder: keep it, the state and the logs out of
  // the user's own folders.
  pixdoc::testing::ScratchFolder scratch;
  pixdoc::testing::PrivateHome home(scratch.Path());
  QApplication application(argc, argv);
  pixdoc::InstallWindowServices();
  pixdoc::testing::RecordMessages();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  pixdoc::RemoveWindowServices();
  return result;
}
