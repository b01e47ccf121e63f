/*
 * Routes a file to its format's probe or decode by the signature in its first 16 bytes, silencing
 * the imaging libraries once first. ProbeFrame must come before DecodeFrame, because the decode
 * relies on the format, frame index and frame count in the parameters the probe filled. Formats
 * are also mapped onto the coarser file types TIFF, JPEG, other and unknown.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "platform/imaging/frame_codecs.h"
#include "platform/imaging/pix_memory.h"

namespace pixdoc::imaging {

FileType FileTypeOf(ImageFormat format) {
  switch (format) {
    case ImageFormat::Unknown: return FileType::Unknown;
    case ImageFormat::Tiff: return FileType::Tiff;
    case ImageFormat::Jpeg: return FileType::Jpeg;
    default: return FileType::Other;
  }
}

namespace detail {

void QuietLibraries() {
  // The lambda runs once per process, under the static's initialisation; later calls only touch
  // the flag.
  static const bool done = [] {
    setMsgSeverity(L_SEVERITY_NONE);
    InstallPixAllocator();
    // Null handlers stop libtiff from printing its errors and warnings.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)done;
}

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

ImageFormat DetectFormat(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw CodecFailure("cannot open");
  unsigned char b[16] = {};
  const size_t n = std::fread(b, 1, sizeof b, file.get());
  // A short read is fine because n records how many bytes came; only a read error throws.
  if (std::ferror(file.get())) throw CodecFailure("cannot read");  // e.g. a folder
  // A signature must lie wholly within the bytes read, so a file shorter than a signature never
  // matches it.
  auto starts = [&](const char* magic, size_t len, size_t at = 0) {
    return n >= at + len && std::memcmp(b + at, magic, len) == 0;
  };
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
    return ImageFormat::Tiff;
  if (starts("\xFF\xD8\xFF", 3)) return ImageFormat::Jpeg;
  if (starts("\x89PNG\r\n\x1A\n", 8)) return ImageFormat::Png;
  // Needs at least 14 bytes besides the two letters, so a two-byte file with only those letters is
  // Unknown.
  if (starts("BM", 2) && n >= 14) return ImageFormat::Bmp;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImageFormat::Gif;
  if (n >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7' &&
      (b[2] == ' ' || b[2] == '\n' || b[2] == '\r' || b[2] == '\t'))
    return ImageFormat::Pnm;
  if (starts("\0\0\0\x0CjP  \r\n\x87\n", 12)) return ImageFormat::Jp2;
  if (starts("\xFF\x4F\xFF\x51", 4)) return ImageFormat::J2k;
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return ImageFormat::WebP;
  return ImageFormat::Unknown;
}

void ProbeFrame(const std::string& path, int index, FrameParams& params) {
  QuietLibraries();
  const ImageFormat format = DetectFormat(path);
  params.format = format;
  params.fileType = FileType::Unknown;
  switch (format) {
    // Unknown returns with fileType still Unknown and the resolutions untouched.
    case ImageFormat::Unknown: return;
    case ImageFormat::Tiff: ProbeTiff(path, index, params); break;
    case ImageFormat::Gif: ProbeGif(path, index, params); break;
    case ImageFormat::Jp2:
    case ImageFormat::J2k: ProbeJpeg2000(path, params); break;
    default: ProbeSingleFrame(path, params); break;
  }
  // A file that states the resolution of one direction only (a TIFF
  // without YResolution) has square pixels, not the default in the other.
  if (params.xResolution <= 0) params.xResolution = params.yResolution;
  if (params.yResolution <= 0) params.yResolution = params.xResolution;
  // When neither direction was stated both stay 0 after the exchange above, and both take
  // kDefaultResolution.
  params.xResolution = ResolutionOrDefault(params.xResolution);
  params.yResolution = ResolutionOrDefault(params.yResolution);
  // Set last: a probe that fails inside leaves the type unknown.
  params.fileType = FileTypeOf(format);
}

PixPtr DecodeFrame(const std::string& path, const FrameParams& params) {
  QuietLibraries();
  // A probe past the last frame still sets frameCount, so an index at or beyond it is refused here
  // before any codec is entered.
  if (params.frameIndex < 0 || params.frameIndex >= params.frameCount)
    throw CodecFailure("no such frame");
  PixPtr pix;
  switch (params.format) {
    case ImageFormat::Unknown: throw CodecFailure("unknown format");
    case ImageFormat::Tiff: pix = DecodeTiff(path, params.frameIndex); break;
    case ImageFormat::Gif: pix = DecodeGif(path, params.frameIndex); break;
    case ImageFormat::Jp2:
    case ImageFormat::J2k: pix = DecodeJpeg2000(path); break;
    default: pix = DecodeSingleFrame(path, params.format, params.orientation); break;
  }
  // A codec that returns null without throwing still ends in CodecFailure, so callers only ever
  // get a throw or pixels.
  if (!pix) throw CodecFailure("decode failed");
  return pix;
}

}  // namespace detail
}  // namespace pixdoc::imaging
