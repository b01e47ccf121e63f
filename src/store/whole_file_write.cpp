#include "store/whole_file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pixdoc {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }
  // Close errors matter here (delayed write failures on some file systems).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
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

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size,
                    bool executable) {
  // The process id keeps two programs deploying at the same moment apart;
  // whichever renames last wins with a complete file either way.
  const std::string part = path + ".part" + std::to_string(::getpid());
  ::unlink(part.c_str());
  FileDescriptor fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                           executable ? 0755 : 0644));
  if (fd.Get() < 0) return false;
  const bool written = WriteAll(fd.Get(), static_cast<const unsigned char*>(data), size);
  const bool closed = fd.Close();
  if (!written || !closed || std::rename(part.c_str(), path.c_str()) != 0) {
    ::unlink(part.c_str());
    return false;
  }
  return true;
}

}  // namespace pixdoc
