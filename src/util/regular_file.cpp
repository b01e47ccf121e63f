/*
 * Reads or opens a file only when the entry under the name is a regular file, and turns each
 * refusal into a reason text. The open never follows a link, the type is checked with fstat on the
 * descriptor just opened, and reading stops at a byte limit. EntryKindText and NotAFileOf build
 * the reason used by both paths.
 */
#include "src/util/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os/file_descriptor.h"

namespace pixdoc {
namespace {

std::string NotAFileOf(unsigned mode, const std::string& what) {
  return EntryKindText(mode) + ",不是" + what + ":请把它移走或删除,再开始转换";
}

// Why `path` could not be opened: a link (O_NOFOLLOW's ELOOP) is named as
// what it is, anything else by the system's reason.
void OpenFailure(const std::string& path, int error, const std::string& what,
                 RegularFileText& result) {
  struct stat info {};
  // O_NOFOLLOW reports a final link as ELOOP, and lstat confirms it is one; an ELOOP whose last
  // entry is no link gets the system's reason instead.
  if (error == ELOOP && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    result.notAFile = true;
    result.failure = NotAFileOf(info.st_mode, what);
    return;
  }
  result.failure = std::strerror(error);
}

}  // namespace

std::string EntryKindText(unsigned mode) {
  if (S_ISDIR(mode)) return "是一个目录";
  if (S_ISLNK(mode)) return "是一个符号链接";
  if (S_ISFIFO(mode)) return "是一个命名管道";
  if (S_ISSOCK(mode)) return "是一个套接字";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "是一个设备文件";
  return "不是普通文件";
}

RegularFileText ReadRegularFile(const std::string& path, const std::string& what,
                                std::size_t limit) {
  RegularFileText result;
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a named pipe.
  const os::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Get() < 0) {
    if (errno == ENOENT) {
      result.missing = true;
    } else {
      OpenFailure(path, errno, what, result);
    }
    return result;
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) {
    result.failure = std::strerror(errno);
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.notAFile = true;
    result.failure = NotAFileOf(info.st_mode, what);
    return result;
  }
  result.modified = info.st_mtim.tv_sec;
  char buffer[65536];
  while (result.text.size() < limit) {
    // Each read asks for at most the buffer size or what is left below limit: with limit 100000
    // the reads ask for 65536, then 34464 bytes.
    const size_t want = std::min(sizeof buffer, limit - result.text.size());
    const ssize_t got = ::read(fd.Get(), buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.failure = std::strerror(errno);
      // A read error drops what was read so far, so text is either the whole prefix or empty.
      result.text.clear();
      return result;
    }
    if (got == 0) break;
    result.text.append(buffer, static_cast<size_t>(got));
  }
  return result;
}

os::FileDescriptor OpenRegularFileForWriting(const std::string& path, int flags) {
  os::FileDescriptor fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.IsOpen()) return fd;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    // When fstat itself fails, info stays zeroed, which is no folder, so errno becomes EINVAL.
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    fd.Reset();
    errno = error;
    return fd;
  }
  // Writes to a regular file never wait for anybody; the flag goes so the
  // descriptor behaves as an ordinary one.
  (void)::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace pixdoc
