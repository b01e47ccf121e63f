/*
 * Makes and checks the folders helpers are deployed into, and judges a deployed file before it is
 * run. EnsureDeploymentFolder builds the path, forces 0755 on each folder it made, takes group and
 * other write away from an existing folder this user owns, then asks os::IsFolderSafe, raising
 * Error with the caller's prefix on any failure. IsIntactCopy opens without following links,
 * checks type, owner, mode and size on that open descriptor, then hashes the whole file against
 * the stored digest.
 */
#include "src/store/deployment_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/os/file_descriptor.h"
#include "platform/os/folder_path.h"
#include "platform/os/folder_slash.h"
#include "platform/os/private_folder.h"
#include "src/store/sha256.h"
#include "src/util/error.h"

namespace pixdoc {
namespace {

// Takes group and other write permission away from a folder of our own.
void WithdrawForeignWrite(const std::string& folder) {
  struct stat info {};
  // The mask 07755 clears only the group and other write bits: 0777 becomes 0755. A folder owned
  // by someone else is left unchanged for IsFolderSafe to judge.
  if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
      info.st_uid == ::getuid() && (info.st_mode & 022) != 0) {
    ::chmod(folder.c_str(), info.st_mode & 07755);
  }
}

}  // namespace

void EnsureDeploymentFolder(const std::string& folderPath, const std::string& failure) {
  const std::string folder = os::WithoutTrailingSlashes(folderPath);
  if (folder.empty()) throw Error(failure + "empty folder name");
  const os::MadeFolderPath path = os::MakeFolderPath(folder, 0755);
  // The umask does not decide who may run the helpers.
  for (const std::string& made : path.made) ::chmod(made.c_str(), 0755);
  // The modes are set before this check, so folders made before a failure still get 0755.
  if (path.error != 0) throw Error(failure + std::strerror(path.error));
  WithdrawForeignWrite(folder);
  std::string why;
  if (!os::IsFolderSafe(folder, why)) throw Error(failure + why);
}

bool IsIntactCopy(const std::string& path, const StoredFileDigest& digest) {
  // O_NOFOLLOW makes opening a symbolic link fail, so a link reads as not intact. Every later
  // check uses this descriptor, so it describes the very file that is hashed.
  os::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Get() < 0) return false;
  struct stat info {};
  // Any failed condition answers false, so the caller writes the helper again rather than running
  // it.
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_uid != ::getuid() && info.st_uid != 0) || (info.st_mode & 022) != 0 ||
      static_cast<std::uint64_t>(info.st_size) != digest.size) {
    return false;
  }
  Sha256 hasher;
  std::array<char, 1 << 16> buffer;
  std::uint64_t total = 0;
  while (true) {
    const ssize_t got = ::read(fd.Get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    hasher.Update(buffer.data(), static_cast<std::size_t>(got));
    total += static_cast<std::uint64_t>(got);
  }
  // The byte count is checked again because the file may grow or shrink between fstat and the end
  // of reading.
  return total == digest.size && hasher.Finish() == digest.sha256;
}

}  // namespace pixdoc
