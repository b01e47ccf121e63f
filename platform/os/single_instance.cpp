#include "os/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace pixdoc::os {
namespace {

std::mutex lockMutex;
int lockFd = -1;  // kept open for the rest of the process: closing it drops the lock
std::atomic<bool> asked{false};

}  // namespace

std::string SingleInstanceLockPath(const std::string& name) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    struct stat info {};
    if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
      std::string folder(runtime);
      if (folder.back() != '/') folder.push_back('/');
      return folder + name + ".lock";
    }
  }
  // /tmp is shared by all users: the user id keeps one user's lock from
  // blocking another's.
  return "/tmp/" + name + "-" + std::to_string(static_cast<unsigned long>(getuid())) + ".lock";
}

bool AcquireSingleInstance(const std::string& name) {
  std::lock_guard guard(lockMutex);
  asked = true;
  if (lockFd >= 0) return true;
  std::string path = SingleInstanceLockPath(name);
  // O_NOFOLLOW: a planted symlink in a shared folder must not redirect us.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  lockFd = fd;
  return true;
}

bool HoldsSingleInstance() {
  std::lock_guard guard(lockMutex);
  return lockFd >= 0;
}

bool AskedForSingleInstance() { return asked; }

}  // namespace pixdoc::os
