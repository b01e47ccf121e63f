// Owner of a POSIX file descriptor: closed on every way out. The one owner
// of descriptors in the program (the core's and the platform's); a
// descriptor that is only needed to make a name (mkostemp) is owned by one
// too, for the moment it lives.
#pragma once

#include <unistd.h>

#include <utility>

namespace pixdoc::os {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  [[nodiscard]] int Get() const { return fd_; }
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
  // For a file just written: close errors matter there (delayed write
  // failures on some file systems).
  [[nodiscard]] bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }
  // Closes it where a close error tells nothing (a file only read, a lock).
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace pixdoc::os
