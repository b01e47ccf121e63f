// One attempt of a shard at a time. A scheduler may start a shard again
// while an earlier attempt still runs (a requeue after a node was thought
// lost): both would convert the same images and append to the same record
// file. An attempt holds an exclusive lock on "shard-N.lock" in the run
// folder for its whole life; the system releases it when the attempt ends,
// however it ends, so a killed attempt never blocks the next one.
#pragma once

#include <string>

#include "platform/os/file_descriptor.h"

namespace pixdoc {

inline constexpr const char* kShardBusy = "分片正被另一次转换使用!";
// The lock cannot be made or opened: followed by its path and what stands
// under its name (a folder, a link, a pipe ...) or the system's reason.
inline constexpr const char* kShardLockUnusable = "分片锁文件无法使用!";

class ShardAttemptLock {
 public:
  // Takes the lock of the shard whose record file is `recordPath`; raises
  // Error(kShardBusy + lock path) while another attempt holds it, and
  // kShardLockUnusable + lock path + what stands there instead of a file (or
  // the system's reason) when the lock file cannot be made or opened.
  explicit ShardAttemptLock(const std::string& recordPath);
  ShardAttemptLock(const ShardAttemptLock&) = delete;
  ShardAttemptLock& operator=(const ShardAttemptLock&) = delete;

  [[nodiscard]] static std::string LockPath(const std::string& recordPath);

 private:
  os::FileDescriptor fd_;  // holds the lock while it is open
};

}  // namespace pixdoc
