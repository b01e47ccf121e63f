#include <filesystem>
#include <system_error>

#include "platform/os/message_pump.h"
#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/paths.h"

namespace pixdoc {
namespace {

// Raises the failure's phrase (with the folder on its own line when there is
// one) when asked; otherwise hands the phrase to the caller with false.
bool Fail(const EnsureFolderOptions& options, const std::string& phrase,
          const std::string& folder) {
  if (options.onFailure == OnFailure::Raise) {
    throw Error(folder.empty() ? phrase : phrase + "\r\n" + folder);
  }
  if (options.message != nullptr) *options.message = phrase;
  return false;
}

}  // namespace

bool EnsureFolder(std::string_view folder, const EnsureFolderOptions& options) {
  if (options.message != nullptr) options.message->clear();
  std::string text = TrimBlanks(folder);
  if (text.empty()) return Fail(options, "目录为空!", "");
  if (FolderExists(text)) {
    if (!options.replaceExisting) return true;
    DeleteFolderTree(text, OnFailure::ReturnFalse);
    os::PumpMessages();
    if (FolderExists(text)) return Fail(options, "目录已存在,不能被覆盖!", text);
  }
  std::error_code ec;
  std::filesystem::create_directories(text, ec);
  os::PumpMessages();
  if (FolderExists(text)) return true;
  return Fail(options, "目录不能被建立!", text);
}

bool EnsureFolderOf(std::string_view filePath, const EnsureFolderOptions& options) {
  return EnsureFolder(FolderOf(filePath), options);
}

}  // namespace pixdoc
