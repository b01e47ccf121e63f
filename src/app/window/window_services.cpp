#include "src/app/window/window_services.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/os/message_pump.h"
#include "src/app/window/progress_window.h"
#include "src/app/window/window_font.h"
#include "src/util/message_box.h"
#include "src/util/progress.h"

namespace pixdoc {
namespace {

int ShowModalBox(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                  QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.exec();
  return 1;
}

}  // namespace

void InstallWindowServices() {
  // Message boxes and dialogs speak Chinese too.
  QApplication::setFont(WindowFont());
  SetMessageSink(ShowModalBox);
  os::SetPumpHook([] { QCoreApplication::processEvents(); });
  InstallProgressWindow();
}

void RemoveWindowServices() {
  os::SetTerminating(true);
  CloseProgressWindow();
  SetProgressDisplay(nullptr);
  os::SetPumpHook({});
  SetMessageSink({});
}

}  // namespace pixdoc
