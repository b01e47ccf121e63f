/*
 * Keeps the watch's two log files on disk. Lines that arrive before Begin are buffered; Begin
 * rewrites each file whole with them through SaveRunLog and then opens it for appending. After
 * that, each line goes to the front end and straight to its file, ending with "\r\n".
 */
#include "src/run/watch/watch_log_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "src/run/run_log_files.h"
#include "src/util/error.h"

namespace pixdoc {

namespace {

os::FileDescriptor OpenForAppending(const std::string& path) {
  // There is no O_CREAT, so the file must already exist, as SaveRunLog has just written it;
  // O_NOFOLLOW makes the open fail when the path is a symbolic link.
  os::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.IsOpen()) throw Error("日志保存失败!" + path + "," + std::strerror(errno));
  return fd;
}

}  // namespace

WatchLogFiles::WatchLogFiles(RunFrontEnd& frontEnd, const std::string& folder)
    : frontEnd_(frontEnd),
      qualifiedPath_(folder + kQualifiedLogFileName),
      unqualifiedPath_(folder + kUnqualifiedLogFileName) {}

void WatchLogFiles::Begin() {
  SaveRunLog(qualifiedPath_, earlierQualified_);
  SaveRunLog(unqualifiedPath_, earlierUnqualified_);
  earlierQualified_ = {};
  earlierUnqualified_ = {};
  qualified_ = OpenForAppending(qualifiedPath_);
  unqualified_ = OpenForAppending(unqualifiedPath_);
  // The flag is set only once both files are open, so if anything above throws, Append keeps
  // buffering.
  begun_ = true;
}

void WatchLogFiles::Append(RunLog log, const std::string& line) {
  const bool toQualified = log == RunLog::Qualified;
  if (!begun_) {
    (toQualified ? earlierQualified_ : earlierUnqualified_).push_back(line);
    return;
  }
  frontEnd_.AppendLog(log, line);
  const std::string text = line + "\r\n";
  const int fd = (toQualified ? qualified_ : unqualified_).Get();
  std::size_t written = 0;
  // Partial writes are continued and EINTR is retried; a write that returns 0 is reported as
  // ENOSPC.
  while (written < text.size()) {
    const ssize_t got = ::write(fd, text.data() + written, text.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      throw Error("日志保存失败!" + (toQualified ? qualifiedPath_ : unqualifiedPath_) + "," +
                  std::strerror(got < 0 ? errno : ENOSPC));
    }
    written += static_cast<std::size_t>(got);
  }
}

}  // namespace pixdoc
