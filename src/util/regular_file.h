// Reading a file this system wrote itself (a run's journal, plan and record
// files, the run lock, the window's state file) from a folder others can
// write to: an entry under its name that is no regular file is refused
// instead of read. The file is opened without following a link and without
// waiting for a writer (a named pipe would hang the reader), and its type
// is checked on the open descriptor, so nothing can be swapped in between.
#pragma once

#include <cstddef>
#include <ctime>
#include <limits>
#include <string>

#include "platform/os/file_descriptor.h"

namespace pixdoc {

struct RegularFileText {
  bool missing = false;  // nothing under the name
  bool notAFile = false; // something that is no regular file (failure says what)
  std::string text;      // the file, when read
  std::time_t modified = 0;  // its modification time, when read
  // Why it was not read (empty when it was, or when it is missing): the
  // system's reason, or for an entry that is no regular file what it is,
  // followed by ",不是" + what + ":请把它移走或删除,再开始转换".
  std::string failure;
};

// Reads the regular file at `path`, whole or its first `limit` bytes.
// `what` names the kind of file expected, for the advice ("转换记录文件",
// "转换计划文件", ...).
[[nodiscard]] RegularFileText ReadRegularFile(
    const std::string& path, const std::string& what,
    std::size_t limit = std::numeric_limits<std::size_t>::max());

// What stands under a name where a regular file was expected, e.g.
// "是一个命名管道"; `mode` as lstat gives it.
[[nodiscard]] std::string EntryKindText(unsigned mode);

// Opens the entry at `path` for writing when it is a regular file (no link
// followed, never waiting for a reader); not open otherwise, with errno set
// (ELOOP for a link, EISDIR, ENXIO for a pipe nobody reads, EINVAL for
// another kind of entry). With O_CREAT in `flags` a missing file is made
// with mode 0644 (less the umask).
[[nodiscard]] os::FileDescriptor OpenRegularFileForWriting(const std::string& path, int flags);

}  // namespace pixdoc
