#include "platform/os/private_folder.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/folder_path.h"
#include "platform/os/folder_slash.h"

namespace pixdoc::os {
namespace {

// Debian gives every user a group of the same name that holds only that
// user, and a umask of 002: group write on such a folder lets no one else in.
bool IsOwnPrivateGroup(gid_t gid) {
  if (gid != ::getgid()) return false;
  const passwd* user = ::getpwuid(::getuid());
  if (user == nullptr || user->pw_name == nullptr) return false;
  const std::string userName = user->pw_name;
  const group* entry = ::getgrgid(gid);
  if (entry == nullptr || entry->gr_name == nullptr || userName != entry->gr_name) return false;
  for (char** member = entry->gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (userName != *member) return false;
  }
  return true;
}

}  // namespace

bool EnsurePrivateFolder(const std::string& folderPath, std::string& why) {
  const std::string folder = WithoutTrailingSlashes(folderPath);
  if (folder.empty()) {
    why = "empty folder name";
    return false;
  }
  // The folders above it that are missing: 0700, nothing in them is meant
  // for others either.
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    (void)MakeFolderPath(folder.substr(0, slash), 0700);
  }
  // mkdir never follows a symbolic link in the last component, and the mode
  // is set again below, so the umask plays no part.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = std::strerror(errno);
    return false;
  }
  // Judge the folder through a descriptor of the folder itself, so that
  // what is checked is what gets its permissions fixed.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ELOOP || errno == ENOTDIR ? "not a folder (a symbolic link or a file)"
                                             : std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (!ok) {
    why = std::strerror(errno);
  } else if (info.st_uid != ::getuid()) {
    why = "owned by another user (uid " + std::to_string(info.st_uid) + ")";
    ok = false;
  } else if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 07700) != 0) {
    why = std::string("cannot be made private: ") + std::strerror(errno);
    ok = false;
  }
  ::close(fd);
  return ok;
}

bool IsFolderSafe(const std::string& folderPath, std::string& why) {
  const std::string folder = WithoutTrailingSlashes(folderPath);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    why = std::strerror(errno);
    return false;
  }
  // A link to a folder is judged by where it leads; the link itself cannot
  // be changed by anyone who could not change the folder holding it.
  if (S_ISLNK(info.st_mode) && ::stat(folder.c_str(), &info) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    why = "not a folder";
    return false;
  }
  if (info.st_uid != ::getuid() && info.st_uid != 0) {
    why = "owned by another user (uid " + std::to_string(info.st_uid) + ")";
    return false;
  }
  if ((info.st_mode & S_IWOTH) != 0) {
    why = "writable by all users";
    return false;
  }
  if ((info.st_mode & S_IWGRP) != 0 &&
      !(info.st_uid == ::getuid() && IsOwnPrivateGroup(info.st_gid))) {
    why = "writable by the group " + std::to_string(info.st_gid);
    return false;
  }
  return true;
}

std::string UserTempFolder() {
  std::string base = "/tmp";
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] == '/') base = tmp;
  base = WithoutTrailingSlashes(base);
  if (base != "/") base += '/';
  return base + "qhsoft-" + std::to_string(static_cast<unsigned long>(::getuid())) + "/";
}

}  // namespace pixdoc::os
