#include "src/util/temp_files.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/os/executable_path.h"
#include "platform/os/folder_slash.h"
#include "platform/os/message_pump.h"
#include "platform/os/private_folder.h"
#include "src/util/date_time.h"
#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/paths.h"

namespace pixdoc {
namespace {

std::mutex folderMutex;
std::string& FolderValue() {
  static std::string folder;
  return folder;
}

std::string TempFolderFromExecutable() {
  return StateFolder() + "temp_" + FileNameOf(os::ExecutablePath(), false) + "/";
}

std::string CurrentTempFolder() {
  std::lock_guard lock(folderMutex);
  if (FolderValue().empty()) FolderValue() = TempFolderFromExecutable();
  return FolderValue();
}

}  // namespace

void InitTempFolder() {
  std::lock_guard lock(folderMutex);
  FolderValue() = TempFolderFromExecutable();
}

void SetTempFolder(std::string_view folder) {
  std::lock_guard lock(folderMutex);
  FolderValue() = folder.empty() ? TempFolderFromExecutable()
                                 : os::WithTrailingSlash(std::string(folder));
}

std::string TempFolder(bool create, std::string_view subFolder) {
  std::string folder = CurrentTempFolder();
  std::string sub = TrimBlanks(subFolder);
  if (!sub.empty()) folder += sub + "/";
  if (create) {
    // Page files and work files are the user's documents: the folders that
    // hold them are private, and one that another user made or that leads
    // elsewhere through a symbolic link is refused.
    std::string why;
    const bool made = os::EnsurePrivateFolder(CurrentTempFolder(), why) &&
                      (sub.empty() || os::EnsurePrivateFolder(folder, why));
    os::PumpMessages();
    if (!made) throw Error("文件夹创建失败!\r\n" + folder + "," + why);
  }
  return folder;
}

std::string UniqueTempName(std::string_view folder, std::string_view prefix,
                           std::string_view suffix) {
  // The process id stays the same for the whole run and differs between
  // processes that run at the same time.
  const std::string processTag = std::to_string(static_cast<unsigned long>(getpid()));
  for (unsigned long n = 0;; ++n) {
    std::string name = std::string(folder) + "qhsoft_temp_" + std::string(prefix) +
                       FormatCompactDateTime(std::time(nullptr)) + "_" + processTag + "_" +
                       std::to_string(n) + std::string(suffix);
    if (!EntryExists(name)) return name;
  }
}

std::string NewTempFile(std::string_view prefix, std::string_view suffix) {
  return UniqueTempName(TempFolder(true), prefix, suffix);
}

}  // namespace pixdoc
