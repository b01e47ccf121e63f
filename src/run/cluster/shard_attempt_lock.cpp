/*
 * Takes a shard's attempt lock. It derives the lock path from the record path, creates or opens
 * that path as a regular file, and holds a non-blocking exclusive flock through the descriptor
 * kept in fd_. Open failures name what stands at the path when it is not a regular file, and a
 * lock already held raises kShardBusy.
 */
#include "src/run/cluster/shard_attempt_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "src/util/error.h"
#include "src/util/regular_file.h"

namespace pixdoc {

std::string ShardAttemptLock::LockPath(const std::string& recordPath) {
  const std::string suffix = ".records";
  // For example "run/shard-3.records" gives "run/shard-3.lock"; a path of just ".records", or with
  // any other ending, gets ".lock" appended.
  if (recordPath.size() > suffix.size() && recordPath.ends_with(suffix)) {
    return recordPath.substr(0, recordPath.size() - suffix.size()) + ".lock";
  }
  return recordPath + ".lock";
}

ShardAttemptLock::ShardAttemptLock(const std::string& recordPath) {
  const std::string path = LockPath(recordPath);
  // Never waiting on a pipe and never following a link planted there.
  os::FileDescriptor fd = OpenRegularFileForWriting(path, O_RDWR | O_CREAT);
  if (!fd.IsOpen()) {
    // errno is saved before lstat can overwrite it.
    const int error = errno;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      throw Error(kShardLockUnusable + path + " " + EntryKindText(info.st_mode) +
                  ",不是分片锁文件:请把它移走或删除,再开始转换");
    }
    throw Error(kShardLockUnusable + path + " " + std::strerror(error));
  }
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) throw Error(kShardBusy + path);
    throw Error(kShardBusy + path + " " + std::strerror(error));
  }
  fd_ = std::move(fd);
}

}  // namespace pixdoc
