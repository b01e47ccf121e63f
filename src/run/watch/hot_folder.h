// A folder tree watched for images that arrive in it: every folder of the
// tree is watched for changes (new folders as they appear), the files the
// mask list takes are followed until they are complete (arriving_files.h),
// and where the file system reports no changes (a network share) or a
// folder cannot be watched, the tree is searched again at every settle
// time instead.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/folder_events.h"
#include "src/run/run_results.h"
#include "src/run/watch/arriving_files.h"

namespace pixdoc {

class HotFolder {
 public:
  using Clock = ArrivingFiles::Clock;

  // root ends with "/"; files below `excluded` (the output folder, when it
  // lies inside the tree) are no images of the watch.
  HotFolder(std::string root, std::string masks, std::string excluded,
            std::chrono::seconds settle);

  // Watches the tree and searches it: every file of it is waited for.
  void Start();

  // Takes the changes that have come (waiting at most timeoutMs for the
  // first, negative: without limit, and never past the time the next file
  // may be complete); SIGINT, SIGTERM and os::IsTerminating end the wait.
  void Wait(int timeoutMs);

  // The files complete now, in the order they became known, with their stamps.
  [[nodiscard]] std::vector<std::pair<std::string, SourceStamp>> TakeComplete();
  // Whether a file directly in `folder` (ending with "/") is still waited for.
  [[nodiscard]] bool WaitsIn(const std::string& folder) const { return arriving_.WaitsIn(folder); }

  // Said once each, for the log: why the tree is searched instead of
  // watched ("" while it is watched), and the folders a search could not
  // read, with the system's reason.
  [[nodiscard]] std::string TakeSearchNotice();
  [[nodiscard]] UnreadableFolders TakeUnreadable();

 private:
  void WatchTree(const std::string& folder);
  void Search(const std::string& folder);
  void Handle(const os::FolderEvent& event);
  void HandleFile(os::FolderEventKind kind, const std::string& path);
  void FallBackToSearching(const std::string& notice);
  [[nodiscard]] std::optional<Clock::time_point> NextWake() const;

  const std::string root_;
  const std::string masks_;
  const std::string excluded_;
  const std::chrono::seconds settle_;
  std::optional<os::FolderEvents> events_;  // none while the tree is searched instead
  ArrivingFiles arriving_;
  Clock::time_point nextSearch_{};
  // The root itself was removed: it is looked for at every settle time and
  // watched again once it is back.
  bool rootGone_ = false;
  std::string notice_;
  bool noticeSaid_ = false;
  UnreadableFolders unreadable_;
  std::set<std::string> unreadableSaid_;
};

// Every how many seconds a tree that is not watched is searched again.
[[nodiscard]] int SearchIntervalSeconds(std::chrono::seconds settle);

}  // namespace pixdoc
