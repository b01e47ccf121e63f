/*
 * Keeps a process-wide list of temporary image paths guarded by one mutex. Both the list and the
 * lock are function-local statics built on first use. RecognizePage adds each file it writes and
 * purges the list before and after recognising, so a file that could not be deleted is retried on
 * a later call.
 */
#include "src/ocr/page/pending_temp_images.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace pixdoc::ocr {
namespace {

std::mutex& ListLock() {
  static std::mutex lock;
  return lock;
}

std::vector<std::string>& List() {
  static std::vector<std::string> paths;
  return paths;
}

}  // namespace

void AddPendingTempImage(const std::string& path) {
  const std::lock_guard<std::mutex> guard(ListLock());
  List().push_back(path);
}

void PurgePendingTempImages() {
  const std::lock_guard<std::mutex> guard(ListLock());
  std::vector<std::string>& paths = List();
  // Walking backwards means erasing entry i leaves the indices still to visit unchanged. A path
  // whose file still exists after removal stays listed.
  for (std::size_t i = paths.size(); i-- > 0;) {
    std::error_code ec;
    std::filesystem::remove(paths[i], ec);
    // symlink_status: a dangling link is still an entry to delete.
    if (!std::filesystem::exists(std::filesystem::symlink_status(paths[i], ec))) {
      paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

std::vector<std::string> PendingTempImages() {
  const std::lock_guard<std::mutex> guard(ListLock());
  // Returns a copy taken under the lock.
  return List();
}

}  // namespace pixdoc::ocr
