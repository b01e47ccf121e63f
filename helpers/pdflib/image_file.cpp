/*
 * Opens an image file read-only, checks that it is a non-empty regular file, and keeps its first
 * 64 KiB in memory. ReadAt serves reads that lie wholly inside that head from memory and all
 * others with pread. Damaged raises the common error that format parsers use, and ReadJp2Box
 * builds on both to walk JPEG 2000 boxes.
 */
#include "helpers/pdflib/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {
namespace {

constexpr size_t kHead = 1 << 16;

// pread may return fewer bytes than asked, so the loop continues from where it stopped. An
// interrupted call is retried, and end of file or an error returns false.
bool ReadFully(int fd, uint64_t at, void* buffer, size_t n) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (n > 0) {
    const ssize_t got = pread(fd, p, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got, at += static_cast<uint64_t>(got), n -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

ImageFile::ImageFile(const std::string& path, const char* kind) : path_(path), kind_(kind) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Each failure path closes the descriptor itself, since the destructor never runs when a
  // constructor throws.
  if (fd_ < 0) {
    throw Failure("Couldn't open " + kind_ + " file '" + path + "' for reading (" +
                  std::strerror(errno) + ")");
  }
  if (fstat(fd_, &info_) != 0 || !S_ISREG(info_.st_mode)) {
    close(fd_);
    fd_ = -1;
    throw Failure("Couldn't open " + kind_ + " file '" + path + "' for reading (not a file)");
  }
  size_ = static_cast<uint64_t>(info_.st_size);
  if (size_ == 0) {
    close(fd_);
    fd_ = -1;
    throw Failure(kind_ + " file '" + path + "' is empty");
  }
  // A file under 64 KiB is held whole.
  head_.resize(static_cast<size_t>(std::min<uint64_t>(size_, kHead)));
  if (!ReadFully(fd_, 0, head_.data(), head_.size())) {
    close(fd_);
    fd_ = -1;
    throw Failure("Couldn't read " + kind_ + " file '" + path + "' (" + std::strerror(errno) + ")");
  }
}

ImageFile::~ImageFile() {
  if (fd_ >= 0) close(fd_);
}

bool ImageFile::ReadAt(uint64_t at, void* buffer, size_t n) {
  // A read past the end fails before the file is touched.
  if (at + n > size_) return false;
  // Only a range wholly inside the head is copied from memory; a range that straddles the head's
  // end is read from the file.
  if (at + n <= head_.size()) {
    std::memcpy(buffer, head_.data() + at, n);
    return true;
  }
  return ReadFully(fd_, at, buffer, n);
}

void ImageFile::Damaged(const std::string& why) const {
  throw Failure(kind_ + " file '" + path_ + "' is damaged or not a " + kind_ + " file: " + why);
}

Jp2Box ReadJp2Box(ImageFile& file, uint64_t at, uint64_t end) {
  unsigned char b[16];
  if (!file.ReadAt(at, b, 8)) file.Damaged("box header cut off");
  uint64_t length = Be32(b);
  uint64_t header = 8;
  // A box at 100 with length 20 has its body at 108, 12 bytes long, and the next box at 120. With
  // the 64-bit length form, the body starts 16 bytes into the box.
  if (length == 1) {
    if (!file.ReadAt(at + 8, b + 8, 8)) file.Damaged("box header cut off");
    length = (uint64_t{Be32(b + 8)} << 32) | Be32(b + 12);
    header = 16;
  } else if (length == 0) {
    length = end - at;
  }
  // Damaged never returns, so a box that fails these checks is never returned.
  if (length < header || at + length > end) file.Damaged("box runs past its container");
  return {std::string(reinterpret_cast<const char*>(b + 4), 4), at + header, length - header,
          at + length};
}

}  // namespace pdflib
