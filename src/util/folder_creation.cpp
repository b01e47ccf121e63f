#include <filesystem>
#include <system_error>

#include "os/message_pump.h"
#include "util/disk.h"
#include "util/error.h"
#include "util/paths.h"

namespace pixdoc {

bool EnsureFolder(std::string_view folder, std::string& message, bool replace,
                  bool raiseOnFailure) {
  message.clear();
  std::string text = TrimBlanks(folder);
  if (text.empty()) {
    message = "目录为空!";
    if (raiseOnFailure) throw Error(message);
    return false;
  }
  if (FolderExists(text)) {
    if (!replace) return true;
    DeleteFolderTree(text, false, false);
    os::PumpMessages();
    if (FolderExists(text)) {
      message = "目录已存在,不能被覆盖!";
      if (raiseOnFailure) throw Error(message + "\r\n" + text);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(text, ec);
  os::PumpMessages();
  if (FolderExists(text)) return true;
  message = "目录不能被建立!";
  if (raiseOnFailure) throw Error(message + "\r\n" + text);
  return false;
}

bool EnsureFolderOf(std::string_view filePath, std::string& message, bool replace,
                    bool raiseOnFailure) {
  return EnsureFolder(FolderOf(filePath), message, replace, raiseOnFailure);
}

}  // namespace pixdoc
