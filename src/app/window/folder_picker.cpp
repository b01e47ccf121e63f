#include "src/app/window/folder_picker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/os/folder_slash.h"
#include "src/util/disk.h"
#include "src/util/paths.h"

namespace pixdoc {

std::string FolderChoiceText(const std::string& chosen) {
  const std::string result = TrimBlanks(chosen);
  return result.empty() ? result : os::WithTrailingSlash(result);
}

std::string PickFolder(const std::string& title, const std::string& initialFolder,
                       QWidget* owner, bool newStyle) {
  if (owner == nullptr && !newStyle) owner = QApplication::activeWindow();
  QFileDialog dialog(owner, QString::fromStdString(title));
  dialog.setFileMode(QFileDialog::Directory);
  // Qt's own dialog on every desktop, so both styles behave the same
  // everywhere (the read-only switch is what removes "new folder").
  QFileDialog::Options options = QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog;
  if (!newStyle) options |= QFileDialog::ReadOnly;
  dialog.setOptions(options);
  dialog.setWindowModality(Qt::ApplicationModal);

  if (newStyle) {
    dialog.setDirectory(QDir::homePath());
  } else if (!initialFolder.empty() && FolderExists(initialFolder)) {
    // Open in the parent with the initial folder selected, so OK alone
    // returns it.
    const QString folder = QDir::cleanPath(QString::fromStdString(initialFolder));
    const QFileInfo info(folder);
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName().isEmpty() ? folder : info.fileName());
  } else {
    dialog.setDirectory(QDir::homePath());
  }

  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return {};
  return FolderChoiceText(chosen.front().toStdString());
}

}  // namespace pixdoc
