#include "src/app/window/window_services.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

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

// Qt's own words (the labels and buttons of the file and folder pickers,
// the standard buttons of message boxes) in simplified Chinese, from
// Debian's qt6-translations-l10n; the window's own texts are not
// translated. Without the catalogue they stay English. Once per
// application; the translator goes with it.
void LoadQtChinese() {
  QCoreApplication* const application = QCoreApplication::instance();
  if (application == nullptr || application->property("pixdocQtChinese").toBool()) return;
  auto* translator = new QTranslator(application);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return;
  }
  application->setProperty("pixdocQtChinese", true);
}

}  // namespace

void InstallWindowServices() {
  // Message boxes and dialogs speak Chinese too.
  LoadQtChinese();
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
