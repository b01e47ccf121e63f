/*
 * Opens an image file for reading, refusing anything but a non-empty regular file, and reads from
 * it at given offsets, bounded by the size taken when opening. Every failure is raised as a
 * Failure whose text names the kind and the path.
 */
#include "image_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "pdf_failure.h"

namespace pdflib {

ImageFile::ImageFile(const std::string& path, const char* kind) : path_(path), kind_(kind) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    throw Failure("Couldn't open " + kind_ + " file '" + path + "' for reading (" +
                  std::strerror(errno) + ")");
  }
  struct stat info {};
  // The file is closed before each throw, since a constructor that throws never reaches the
  // destructor.
  if (fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file_);
    file_ = nullptr;
    throw Failure("Couldn't open " + kind_ + " file '" + path + "' for reading (not a file)");
  }
  size_ = static_cast<uint64_t>(info.st_size);
  if (size_ == 0) {
    std::fclose(file_);
    file_ = nullptr;
    throw Failure(kind_ + " file '" + path + "' is empty");
  }
}

ImageFile::~ImageFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool ImageFile::ReadAt(uint64_t at, void* buffer, size_t n) {
  // Checked against the size seen at opening, so a read past the end gives false instead of a
  // short read.
  if (at + n > size_) return false;
  SeekTo(at);
  return std::fread(buffer, 1, n, file_) == n;
}

void ImageFile::SeekTo(uint64_t at) {
  if (fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0) {
    Damaged("cannot seek");
  }
}

void ImageFile::Damaged(const std::string& why) const {
  throw Failure(kind_ + " file '" + path_ + "' is damaged or not a " + kind_ + " file: " + why);
}

}  // namespace pdflib
