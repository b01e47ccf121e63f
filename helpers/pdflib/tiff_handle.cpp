/*
 * Wraps a libtiff handle so that libtiff's errors and warnings are gathered as text instead of
 * printed. Both constructors build open options whose error and warning callbacks receive this
 * object as user data, so OnError and OnWarning append to errors_ and warnings_. A failed open
 * throws Failure carrying the gathered errors. Close releases the TIFF at most once, and the
 * destructor calls it.
 */
#include "helpers/pdflib/tiff_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {
namespace {

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

void Append(std::string& to, const char* format, va_list args) {
  // Messages longer than 511 bytes are cut short by vsnprintf; successive messages are joined with
  // "; ".
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  if (!to.empty()) to += "; ";
  to += text;
}

}  // namespace

int TiffHandle::OnError(TIFF*, void* user, const char*, const char* format, va_list args) {
  Append(static_cast<TiffHandle*>(user)->errors_, format, args);
  // A nonzero return tells libtiff the message is handled, so its global handler does not also
  // print it.
  return 1;
}

int TiffHandle::OnWarning(TIFF*, void* user, const char*, const char* format, va_list args) {
  Append(static_cast<TiffHandle*>(user)->warnings_, format, args);
  return 1;
}

TIFFOpenOptions* TiffHandle::Options() {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  // `this` is stored as the callback's user data, so the handle must stay at one address for the
  // TIFF's lifetime; copying is deleted.
  TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffHandle::OnError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffHandle::OnWarning, this);
  return options;
}

TiffHandle::TiffHandle(const std::string& path, int fd) {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(Options());
  // libtiff closes its descriptor itself, so it gets a copy of ours. "m":
  // no memory mapping, so a file cut short while we read it gives an error
  // rather than a fault.
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) throw Failure("TIFF file '" + path + "' cannot be read: out of file handles");
  tiff_ = TIFFFdOpenExt(own, path.c_str(), "rm", options.get());
  // When libtiff gave no error text, the message falls back to "not a TIFF file".
  if (tiff_ == nullptr) {
    close(own);
    throw Failure("TIFF file '" + path + "' cannot be read: " +
                  (errors_.empty() ? std::string("not a TIFF file") : errors_));
  }
}

TiffHandle::TiffHandle(const char* name, const char* mode, thandle_t data, TIFFReadWriteProc read,
                       TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close,
                       TIFFSizeProc size) {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(Options());
  tiff_ = TIFFClientOpenExt(name, mode, data, read, write, seek, close, size, nullptr, nullptr,
                            options.get());
  if (tiff_ == nullptr) {
    throw Failure("libtiff could not open a buffer: " + errors_);
  }
}

TiffHandle::~TiffHandle() { Close(); }

// tiff_ is reset to null, so an explicit Close followed by the destructor closes only once.
void TiffHandle::Close() {
  if (tiff_ != nullptr) {
    TIFFClose(tiff_);
    tiff_ = nullptr;
  }
}

}  // namespace pdflib
