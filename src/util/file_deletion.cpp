#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/os/message_pump.h"
#include "platform/os/folder_slash.h"
#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/paths.h"

namespace pixdoc {
namespace {

namespace fs = std::filesystem;

// Folders inside the tree that lack owner write or search permission stop
// the removal of their content; give them back to the owner and try again,
// as the desktop's own delete would for read-only items.
void GrantOwnerAccess(const std::string& folder) {
  std::error_code ec;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                           ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code inner;
    if (it->is_directory(inner) && !it->is_symlink(inner)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, inner);
    }
  }
}

}  // namespace

bool DeleteFileRetry(std::string_view path, DeleteFileOptions options) {
  std::string file = TrimBlanks(path);
  if (file.empty() || !EntryExists(file)) return true;
  int tried = 0;
  while (true) {
    os::PumpMessages();
    if (IsReadOnly(file)) SetReadOnly(file, false);
    os::PumpMessages();
    unlink(file.c_str());
    os::PumpMessages();
    if (!EntryExists(file)) return true;
    ++tried;
    if (tried >= options.attempts) {
      if (options.onFailure == OnFailure::Raise) throw Error("文件删除失败\r\n" + file);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool DeleteFolderTree(std::string_view folder, OnFailure onFailure) {
  std::string text = TrimBlanks(folder);
  if (text.empty()) return true;
  text = os::WithTrailingSlash(std::move(text));
  if (!FolderExists(text)) return true;
  // The file-system root is never a tree this program made.
  std::error_code canonicalError;
  bool refused = fs::weakly_canonical(text, canonicalError) == fs::path("/");
  if (!refused) {
    std::error_code ec;
    fs::remove_all(text, ec);
    if (ec && FolderExists(text)) {
      GrantOwnerAccess(text);
      fs::remove_all(text, ec);
    }
  }
  os::PumpMessages();
  if (!FolderExists(text)) return true;
  if (onFailure == OnFailure::Raise) throw Error("路径删除失败!\r\n" + text);
  return false;
}

}  // namespace pixdoc
