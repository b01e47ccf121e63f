#include "src/run/watch/hot_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/os/folder_slash.h"
#include "platform/os/message_pump.h"
#include "src/run/run_journal.h"
#include "src/run/run_lock.h"
#include "src/util/dir_search.h"
#include "src/util/paths.h"

namespace pixdoc {

namespace {

// "目录不能监视,改为每" + n + "秒检索一次:" + folder + " " + reason, and the
// same for a file system that reports no changes.
std::string SearchNotice(const std::string& why, std::chrono::seconds settle,
                         const std::string& folder) {
  return why + ",改为每" + std::to_string(SearchIntervalSeconds(settle)) + "秒检索一次:" + folder;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int SearchIntervalSeconds(std::chrono::seconds settle) {
  return static_cast<int>(std::max<std::chrono::seconds::rep>(settle.count(), 1));
}

HotFolder::HotFolder(std::string root, std::string masks, std::string excluded,
                     std::chrono::seconds settle)
    : root_(os::WithTrailingSlash(std::move(root))),
      masks_(std::move(masks)),
      excluded_(std::move(excluded)),
      settle_(settle),
      arriving_(settle) {}

void HotFolder::Start() {
  if (os::FolderReportsChanges(root_)) {
    events_.emplace();
    if (events_->Failure() != 0) {
      FallBackToSearching(SearchNotice("目录不能监视", settle_, root_) + " " +
                          std::strerror(events_->Failure()));
    }
  } else {
    FallBackToSearching(SearchNotice("目录所在的文件系统不报告变化", settle_, root_));
  }
  // Watched first, then searched: a file that arrives in between is met twice,
  // never missed.
  if (events_) WatchTree(root_);
  Search(root_);
}

void HotFolder::FallBackToSearching(const std::string& notice) {
  events_.reset();
  if (notice_.empty()) notice_ = notice;
  nextSearch_ = Clock::now() + std::chrono::seconds(SearchIntervalSeconds(settle_));
}

// The folder and every folder below it (links to folders followed, as the
// search follows them, each folder once).
void HotFolder::WatchTree(const std::string& top) {
  std::set<std::pair<dev_t, ino_t>> seen;
  std::vector<std::string> folders{os::WithTrailingSlash(top)};
  while (!folders.empty() && events_) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !seen.insert({info.st_dev, info.st_ino}).second) {
      continue;
    }
    if (!excluded_.empty() && folder.starts_with(excluded_)) continue;
    if (const int error = events_->Watch(folder); error != 0) {
      // A folder gone meanwhile is simply not watched; any other refusal
      // (the limit of watched folders) leaves the tree to be searched.
      if (error != ENOENT && error != ENOTDIR) {
        FallBackToSearching(SearchNotice("目录不能监视", settle_, folder) + " " +
                            std::strerror(error));
      }
      continue;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) continue;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (IsFolder(folder + name)) folders.push_back(folder + name + "/");
    }
  }
}

void HotFolder::Search(const std::string& folder) {
  StringList files;
  std::uint64_t size = 0;
  SearchFiles(folder, files, size, masks_,
              {.recurse = true,
               .fullPaths = true,
               .onUnreadable = [this](const std::string& path, const std::string& reason) {
                 if (unreadableSaid_.insert(path).second) unreadable_.emplace_back(path, reason);
               }});
  const Clock::time_point now = Clock::now();
  for (const std::string& file : files) {
    if (!excluded_.empty() && file.starts_with(excluded_)) continue;
    arriving_.Found(file, now);
  }
}

void HotFolder::Handle(const os::FolderEvent& event) {
  using Kind = os::FolderEventKind;
  if (event.kind == Kind::Overflow) {
    // Changes were lost: what is there now is looked at again.
    Search(root_);
    return;
  }
  if (event.kind == Kind::FolderGone) {
    // A folder below the root: its parent tells what became of it.
    if (event.folder == root_ && !IsFolder(root_)) {
      rootGone_ = true;
      nextSearch_ = Clock::now() + std::chrono::seconds(SearchIntervalSeconds(settle_));
    }
    return;
  }
  const std::string path = event.folder + event.name;
  if (!excluded_.empty() && path.starts_with(excluded_)) return;
  const bool arrived = event.kind == Kind::Made || event.kind == Kind::MovedIn;
  if (event.isFolder || (arrived && IsFolder(path))) {
    // A folder made or moved in is watched and searched; one gone takes
    // its watch with it.
    if (arrived) {
      WatchTree(path + "/");
      Search(path + "/");
    }
    return;
  }
  if (SearchKeepsFile(event.folder, event.name, masks_)) HandleFile(event.kind, path);
}

void HotFolder::HandleFile(os::FolderEventKind kind, const std::string& path) {
  using Kind = os::FolderEventKind;
  const Clock::time_point now = Clock::now();
  switch (kind) {
    case Kind::Made: {
      // A regular file made is open for writing; a link made to a file
      // (hard or symbolic) or any other entry (a pipe) is there whole.
      struct stat info {};
      if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1) {
        arriving_.Written(path, now);
      } else {
        arriving_.Placed(path);
      }
      break;
    }
    case Kind::Written:
      arriving_.Written(path, now);
      break;
    case Kind::Changed:
      arriving_.Changed(path, now);
      break;
    case Kind::ClosedAfterWriting:
      arriving_.Closed(path, now);
      break;
    case Kind::MovedIn:
      arriving_.Placed(path);
      break;
    case Kind::Removed:
      (void)arriving_.Removed(path);
      break;
    case Kind::MovedAway:
      arriving_.Forget(path);
      break;
    case Kind::FolderGone:
    case Kind::Overflow:
      break;
  }
}

std::optional<HotFolder::Clock::time_point> HotFolder::NextWake() const {
  std::optional<Clock::time_point> wake = arriving_.NextCheck();
  if ((!events_ || rootGone_) && (!wake || nextSearch_ < *wake)) wake = nextSearch_;
  return wake;
}

void HotFolder::Wait(int timeoutMs) {
  const Clock::time_point now = Clock::now();
  if (const std::optional<Clock::time_point> wake = NextWake()) {
    const auto due = std::chrono::ceil<std::chrono::milliseconds>(std::max(*wake - now, Clock::duration{}));
    if (timeoutMs < 0 || due.count() < timeoutMs) timeoutMs = static_cast<int>(due.count());
  }
  if (events_) {
    for (const os::FolderEvent& event : events_->Wait(timeoutMs)) Handle(event);
  } else {
    os::WaitForEnd(timeoutMs);
  }
  if (rootGone_ && Clock::now() >= nextSearch_) {
    nextSearch_ = Clock::now() + std::chrono::seconds(SearchIntervalSeconds(settle_));
    if (IsFolder(root_)) {
      rootGone_ = false;
      WatchTree(root_);
      Search(root_);
    }
  }
  if (!events_ && Clock::now() >= nextSearch_) {
    Search(root_);
    nextSearch_ = Clock::now() + std::chrono::seconds(SearchIntervalSeconds(settle_));
  }
}

std::vector<std::pair<std::string, SourceStamp>> HotFolder::TakeComplete() {
  return arriving_.TakeComplete(Clock::now());
}

std::string HotFolder::TakeSearchNotice() {
  if (noticeSaid_ || notice_.empty()) return {};
  noticeSaid_ = true;
  return notice_;
}

UnreadableFolders HotFolder::TakeUnreadable() { return std::exchange(unreadable_, {}); }

}  // namespace pixdoc
