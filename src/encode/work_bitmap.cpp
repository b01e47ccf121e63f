#include "encode/work_bitmap.h"

#include <fcntl.h>
#include <leptonica/allheaders.h>
#include <unistd.h>

#include <memory>

namespace pixdoc {
namespace {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

constexpr int kBlackBelow = 128;

void QuietLeptonica() {
  // Leptonica reports every unreadable file on stderr; our caller turns the
  // failure into the system's own message instead.
  static const bool quiet = [] {
    setMsgSeverity(L_SEVERITY_NONE);
    return true;
  }();
  (void)quiet;
}

}  // namespace

BitmapCheck CheckEncoderInput(const std::string& path) {
  QuietLeptonica();
  // Leptonica's own format probe does not tell "cannot read" from "not an
  // image"; the first bytes are read here so the two get their own messages.
  l_uint8 head[16] = {};
  {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0 || ::read(file.Get(), head, sizeof head) < 0) return BitmapCheck::Unreadable;
  }
  l_int32 format = IFF_UNKNOWN;
  if (findFileFormatBuffer(head, &format) != 0 || format == IFF_UNKNOWN)
    return BitmapCheck::UnknownType;
  l_int32 width = 0, height = 0, bitsPerSample = 0, samplesPerPixel = 0, colormap = 0;
  if (pixReadHeader(path.c_str(), &format, &width, &height, &bitsPerSample, &samplesPerPixel,
                    &colormap) != 0)
    return BitmapCheck::Unreadable;
  if (format == IFF_BMP && bitsPerSample == 1 && samplesPerPixel == 1)
    return BitmapCheck::BilevelBmp;
  return BitmapCheck::NeedsConvert;
}

bool WriteBilevelBmp(const std::string& source, const std::string& bmpPath, bool& saved) {
  QuietLeptonica();
  saved = false;
  PixPtr image(pixRead(source.c_str()));
  if (!image) return false;
  // pixConvertTo1 keeps a bilevel image as it is (resolving a colour map) and
  // turns every other depth into grey first, black below the threshold.
  PixPtr bilevel(pixConvertTo1(image.get(), kBlackBelow));
  if (!bilevel) return false;
  image.reset();
  saved = pixWrite(bmpPath.c_str(), bilevel.get(), IFF_BMP) == 0;
  return true;
}

}  // namespace pixdoc
