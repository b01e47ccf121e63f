// An image file opened for reading, closed on every way out. The head of
// the file is read once, since format headers are parsed from many small
// reads; the data itself is copied to the output by the kernel.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pdflib {

class ImageFile {
 public:
  // `kind` names the format in messages ("JPEG", "TIFF" ...).
  ImageFile(const std::string& path, const char* kind);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  int Fd() const { return fd_; }
  uint64_t Size() const { return size_; }
  const std::string& Path() const { return path_; }
  // Device and inode of the open file, whatever name or link led to it.
  const struct stat& Identity() const { return info_; }

  // Reads exactly n bytes at `at`; false when the file is shorter.
  bool ReadAt(uint64_t at, void* buffer, size_t n);
  // Raises "<kind> file '<path>' is damaged ...: <why>".
  [[noreturn]] void Damaged(const std::string& why) const;

 private:
  std::string path_;
  std::string kind_;
  int fd_ = -1;
  uint64_t size_ = 0;
  struct stat info_ {};
  std::vector<unsigned char> head_;
};

inline uint32_t Be16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }
inline uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// One box of a JPEG 2000 file: its type, where its contents start and how
// long they are, and where the box after it starts.
struct Jp2Box {
  std::string type;
  uint64_t body = 0;
  uint64_t size = 0;
  uint64_t next = 0;
};

// The box at `at` of the boxes that end at `end`: a length of 1 is followed
// by the 64-bit length, a length of 0 runs to `end`. Damaged when the header
// is cut off or the box runs past `end`.
Jp2Box ReadJp2Box(ImageFile& file, uint64_t at, uint64_t end);

}  // namespace pdflib
