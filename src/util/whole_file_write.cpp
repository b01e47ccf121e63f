/*
 * Writes a file's whole content under an exclusively created temporary name beside the target,
 * sets its mode, flushes it to disk and then renames it over the target. When any step fails, the
 * temporary is unlinked and an Error is thrown carrying `failure` followed by strerror text.
 * WriteAll is the only helper, and it feeds the bytes to the open descriptor.
 */
#include "platform/os/file_descriptor.h"
#include "src/util/whole_file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/util/error.h"

namespace pixdoc {
namespace {

// Loops because write may take fewer bytes than asked. EINTR retries the same call, and any other
// failure returns false with errno left as write set it. Empty input returns true at once.
bool WriteAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

void WriteWholeFile(const std::string& path, std::string_view bytes, mode_t mode,
                    const std::string& failure) {
  // Beside the target, so the rename stays within one file system.
  std::string part = path + ".XXXXXX";
  os::FileDescriptor fd(::mkostemp(part.data(), O_CLOEXEC));
  if (fd.Get() < 0) throw Error(failure + std::strerror(errno));
  const bool ok = ::fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), bytes) &&
                  ::fsync(fd.Get()) == 0;
  // Saved before Close because closing can change errno. When the writing steps failed, the saved
  // value is reported; when only the close failed, errno as the close left it is reported.
  const int writeErrno = errno;
  const bool closed = fd.Close();
  if (!ok || !closed) {
    const std::string why = std::strerror(ok ? errno : writeErrno);
    ::unlink(part.c_str());
    throw Error(failure + why);
  }
  // Reached only after the data is synced and the descriptor is closed, so the name never points
  // at a half-written file.
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(part.c_str());
    throw Error(failure + why);
  }
}

}  // namespace pixdoc
