// libtiff handles that close themselves and collect libtiff's complaints
// instead of printing them, so they can become our error text.
#pragma once

#include <tiffio.h>

#include <string>

namespace pdflib {

class TiffHandle {
 public:
  // Reads the open file `fd` (named `path` in messages), or refuses with
  // Failure.
  TiffHandle(const std::string& path, int fd);
  // Opens a TIFF over client procedures (memory).
  TiffHandle(const char* name, const char* mode, thandle_t data, TIFFReadWriteProc read,
             TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size);
  ~TiffHandle();
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;

  TIFF* Get() const { return tiff_; }
  void Close();
  // What libtiff said since the last Clear: errors, and warnings too.
  const std::string& Errors() const { return errors_; }
  const std::string& Warnings() const { return warnings_; }
  void Clear() { errors_.clear(), warnings_.clear(); }

 private:
  static int OnError(TIFF*, void* user, const char* module, const char* format, va_list args);
  static int OnWarning(TIFF*, void* user, const char* module, const char* format, va_list args);
  TIFFOpenOptions* Options();

  TIFF* tiff_ = nullptr;
  std::string errors_;
  std::string warnings_;
};

}  // namespace pdflib
