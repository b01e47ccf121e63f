// The one-frame formats Leptonica reads: JPEG (grey, RGB, CMYK), PNG, BMP,
// PNM and WebP. Headers are read without decoding pixels.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "imaging/frame_codecs.h"
#include "imaging/jpeg_codec.h"

namespace pixdoc::imaging::detail {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr Open(const std::string& path) {
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) throw CodecFailure("cannot open");
  return f;
}

// BMP keeps pixels per metre in its info header (offsets 38 and 42).
void BmpResolution(std::FILE* f, FrameParams& params) {
  unsigned char b[46] = {};
  std::rewind(f);
  if (std::fread(b, 1, sizeof b, f) != sizeof b) return;
  const std::uint32_t infoSize = b[14] | b[15] << 8 | b[16] << 16 | std::uint32_t{b[17]} << 24;
  if (infoSize < 40) return;
  auto ppm = [&](int at) {
    return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                      std::uint32_t{b[at + 3]} << 24);
  };
  auto dpi = [](std::int32_t v) { return v > 0 ? static_cast<int>(v * 0.0254 + 0.5) : 0; };
  params.xResolution = dpi(ppm(38));
  params.yResolution = dpi(ppm(42));
}

}  // namespace

void ProbeSingleFrame(const std::string& path, FrameParams& params) {
  FilePtr f = Open(path);
  l_int32 w = 0, h = 0, bps = 8, spp = 0, cmap = 0, xres = 0, yres = 0;
  switch (params.format) {
    case ImageFormat::Jpeg: {
      l_int32 ycck = 0, cmyk = 0;
      if (freadHeaderJpeg(f.get(), &w, &h, &spp, &ycck, &cmyk) != 0) throw CodecFailure("header");
      std::rewind(f.get());
      if (fgetJpegResolution(f.get(), &xres, &yres) != 0) xres = yres = 0;
      break;
    }
    case ImageFormat::Png:
      if (freadHeaderPng(f.get(), &w, &h, &bps, &spp, &cmap) != 0) throw CodecFailure("header");
      std::rewind(f.get());
      if (fgetPngResolution(f.get(), &xres, &yres) != 0) xres = yres = 0;
      break;
    case ImageFormat::WebP:
      // WebP carries no resolution.
      if (readHeaderWebP(path.c_str(), &w, &h, &spp) != 0) throw CodecFailure("header");
      break;
    default: {
      l_int32 format = 0;
      if (pixReadHeader(path.c_str(), &format, &w, &h, &bps, &spp, &cmap) != 0)
        throw CodecFailure("header");
      if (params.format == ImageFormat::Bmp) {
        FrameParams res;
        BmpResolution(f.get(), res);
        xres = res.xResolution;
        yres = res.yResolution;
      }
      break;
    }
  }
  if (w <= 0 || h <= 0 || spp <= 0) throw CodecFailure("bad header");
  params.width = w;
  params.height = h;
  params.bitsPerSample = bps;
  params.samplesPerPixel = spp;
  params.xResolution = xres;
  params.yResolution = yres;
  params.frameCount = 1;
}

PixPtr DecodeSingleFrame(const std::string& path, ImageFormat format) {
  PixPtr pix;
  if (format == ImageFormat::Jpeg) {
    bool leaveToLeptonica = false;
    pix = ReadJpegRgb(path, leaveToLeptonica);
    if (pix) return pix;
    if (!leaveToLeptonica) throw CodecFailure("damaged JPEG");
    // CMYK and YCCK. Damaged data fails the load rather than giving a
    // grey-filled page.
    l_int32 warnings = 0;
    pix.reset(pixReadJpeg(path.c_str(), 0, 1, &warnings, 0));
    if (pix && warnings > 0) pix.reset();
  } else {
    pix.reset(pixRead(path.c_str()));
  }
  if (!pix) throw CodecFailure("decode failed");
  return pix;
}

}  // namespace pixdoc::imaging::detail
