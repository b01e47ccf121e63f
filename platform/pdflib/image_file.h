// An image file opened for reading, closed on every way out.
#pragma once

#include <cstdint>
#include <cstdio>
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

  std::FILE* Get() const { return file_; }
  uint64_t Size() const { return size_; }
  const std::string& Path() const { return path_; }

  // Reads exactly n bytes at `at`; false when the file is shorter.
  bool ReadAt(uint64_t at, void* buffer, size_t n);
  void SeekTo(uint64_t at);
  // Raises "<kind> file '<path>' is damaged: <why>".
  [[noreturn]] void Damaged(const std::string& why) const;

 private:
  std::string path_;
  std::string kind_;
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

inline uint32_t Be16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }
inline uint32_t Be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace pdflib
