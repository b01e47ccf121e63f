#include "platform/os/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/folder_slash.h"
#include "platform/os/private_folder.h"

namespace pixdoc::os {
namespace {

std::mutex lockMutex;
int lockFd = -1;  // kept open for the rest of the process: closing it drops the lock
std::atomic<bool> asked{false};

// $XDG_RUNTIME_DIR when it is set to a folder that only this user can
// change; empty otherwise.
std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return {};
  std::string why;
  if (!IsFolderSafe(runtime, why)) return {};
  return WithTrailingSlash(runtime);
}

std::string LockFolder() {
  const std::string runtime = RuntimeFolder();
  return runtime.empty() ? UserTempFolder() : runtime;
}

LockAttempt Failure(const std::string& path, const std::string& why) {
  return {InstanceLock::Failed, path + ": " + why};
}

}  // namespace

std::string SingleInstanceLockPath(const std::string& name) {
  return LockFolder() + name + ".lock";
}

LockAttempt TryAcquireSingleInstance(const std::string& name) {
  std::lock_guard guard(lockMutex);
  asked = true;
  if (lockFd >= 0) return {InstanceLock::Held, {}};
  const std::string folder = LockFolder();
  const std::string path = folder + name + ".lock";
  std::string why;
  if (folder == UserTempFolder() && !EnsurePrivateFolder(folder, why)) {
    return Failure(folder, why);
  }
  // O_NOFOLLOW: whatever else stands under the lock's name is not ours to
  // open; that is a failure to report, not a running instance.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return Failure(path, errno == ELOOP ? "a symbolic link stands in the lock file's place"
                                        : std::strerror(errno));
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return {InstanceLock::HeldElsewhere, {}};
    return Failure(path, std::strerror(error));
  }
  lockFd = fd;
  return {InstanceLock::Held, {}};
}

bool AcquireSingleInstance(const std::string& name) {
  return TryAcquireSingleInstance(name).state == InstanceLock::Held;
}

bool HoldsSingleInstance() {
  std::lock_guard guard(lockMutex);
  return lockFd >= 0;
}

bool AskedForSingleInstance() { return asked; }

}  // namespace pixdoc::os
