// pixdoc: the desktop window. One instance per user; a second start ends at
// once without a window.
//
// `pixdoc --version` prints the version and ends.
//
// PIXDOC_STARTUP_PROBE in the environment makes the program print the time
// from entering main to the restored settings ("startup <ms> ms"); with the
// value "quit" it then closes, which is what the start-up benchmark times.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pixdoc_version.h"
#include "platform/os/single_instance.h"
#include "src/app/window/main_window.h"
#include "src/app/window/window_services.h"
#include "src/pdf/pdflib_binding.h"
#include "src/run/workers/conversion_worker.h"
#include "src/util/message_box.h"
#include "src/util/process_lifecycle.h"

int main(int argc, char** argv) {
  // A run's conversion worker: no window, no instance lock, no Qt at all.
  if (pixdoc::IsWorkerCommand(argc, argv)) return pixdoc::RunConversionWorker(argc, argv);
  // The version alone: no window, no instance lock, nothing written.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("pixdoc %s\n", pixdoc::kPixdocVersion);
    return 0;
  }
  QElapsedTimer sinceStart;
  sinceStart.start();
  pixdoc::ProcessStart();
  const pixdoc::os::LockAttempt lock = pixdoc::os::TryAcquireSingleInstance("qhsoft_pixdoc");
  if (lock.state == pixdoc::os::InstanceLock::HeldElsewhere) {
    pixdoc::ProcessEnd();
    return 0;
  }
  if (lock.state == pixdoc::os::InstanceLock::Failed) {
    // Not knowing whether another instance runs is no reason to end in
    // silence: say why, and do not start a second window over the first.
    QApplication application(argc, argv);
    pixdoc::InstallWindowServices();
    pixdoc::ShowMessageBox("单实例锁无法建立!\r\n" + lock.reason);
    pixdoc::RemoveWindowServices();
    pixdoc::ProcessEnd();
    return 1;
  }

  int exitCode = 0;
  {
    QApplication application(argc, argv);
    pixdoc::InstallWindowServices();
    pixdoc::MainWindow window;
    if (const char* probe = std::getenv("PIXDOC_STARTUP_PROBE"); probe != nullptr) {
      const bool quit = std::strcmp(probe, "quit") == 0;
      QObject::connect(&window, &pixdoc::MainWindow::StartupRestored, &window,
                       [&window, &sinceStart, quit] {
                         std::printf("startup %lld ms\n",
                                     static_cast<long long>(sinceStart.elapsed()));
                         std::fflush(stdout);
                         if (quit) QTimer::singleShot(0, &window, &QWidget::close);
                       });
    }
    window.show();
    exitCode = application.exec();
    pixdoc::RemoveWindowServices();
  }
  pixdoc::FreePdfLib();
  pixdoc::ProcessEnd();
  return exitCode;
}
