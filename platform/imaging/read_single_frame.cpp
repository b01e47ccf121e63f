// The one-frame formats: JPEG (grey, RGB, CMYK), PNG, BMP, PNM and WebP.
// Headers are read without decoding pixels. Before Leptonica decodes a PNG,
// BMP or PNM (allocating, and for PNM zero-filling, the claimed picture
// first), the header's claim is checked against the file's size; WebP is
// decoded here into memory that is not zero-filled.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <webp/decode.h>

#include "platform/imaging/data_bounds.h"
#include "platform/imaging/frame_codecs.h"
#include "platform/imaging/jpeg_codec.h"
#include "platform/imaging/orientation.h"
#include "platform/imaging/raw_headers.h"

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

// WebP straight into the bitmap's memory, which is not zero-filled first:
// a file cut short fails having touched only the rows it had data for.
PixPtr DecodeWebP(const std::string& path) {
  FilePtr f = Open(path);
  const std::uint64_t bytes = FileBytes(path);
  std::vector<std::uint8_t> data(static_cast<size_t>(bytes));
  if (std::fread(data.data(), 1, data.size(), f.get()) != data.size())
    throw CodecFailure("cannot read");
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK ||
      features.width <= 0 || features.height <= 0)
    throw CodecFailure("damaged header");
  PixPtr pix(pixCreateNoInit(features.width, features.height, 32));
  if (!pix) throw CodecFailure("no memory");
  const l_int32 wpl = pixGetWpl(pix.get());
  auto* out = reinterpret_cast<std::uint8_t*>(pixGetData(pix.get()));
  const size_t outBytes = static_cast<size_t>(wpl) * 4 * static_cast<size_t>(features.height);
  if (!WebPDecodeRGBAInto(data.data(), data.size(), out, outBytes, wpl * 4))
    throw CodecFailure("damaged WebP");
  // Bytes R, G, B, A in memory become Leptonica's words.
  pixEndianByteSwap(pix.get());
  pixSetSpp(pix.get(), features.has_alpha ? 4 : 3);
  return pix;
}

// Every row of a PNG is deflated data: the file must be large enough for
// the rows its header claims at zlib's largest expansion.
void CheckPngData(const std::string& path) {
  FilePtr f = Open(path);
  l_int32 w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
  if (freadHeaderPng(f.get(), &w, &h, &bps, &spp, &cmap) != 0 || w <= 0 || h <= 0)
    throw CodecFailure("damaged header");
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(w) * bps * spp + 7) / 8;
  RequirePlausible(rowBytes * static_cast<std::uint64_t>(h), FileBytes(path), kDeflateMaxRatio);
}

// A JPEG is described as its EXIF data shows it: with rows and columns
// exchanged where the picture is shown so.
void OrientAsExifSays(const std::string& path, FrameParams& params) {
  params.orientation = params.format == ImageFormat::Jpeg ? JpegExifOrientation(path) : kAsStored;
  if (ExchangesSides(params.orientation)) {
    std::swap(params.width, params.height);
    std::swap(params.xResolution, params.yResolution);
  }
}

}  // namespace

void ProbeSingleFrame(const std::string& path, FrameParams& params) {
  FilePtr f = Open(path);
  l_int32 w = 0, h = 0, bps = 8, spp = 0, cmap = 0, xres = 0, yres = 0;
  switch (params.format) {
    case ImageFormat::Jpeg: {
      l_int32 ycck = 0, cmyk = 0;
      if (freadHeaderJpeg(f.get(), &w, &h, &spp, &ycck, &cmyk) != 0) throw CodecFailure("damaged header");
      std::rewind(f.get());
      if (fgetJpegResolution(f.get(), &xres, &yres) != 0) xres = yres = 0;
      break;
    }
    case ImageFormat::Png:
      if (freadHeaderPng(f.get(), &w, &h, &bps, &spp, &cmap) != 0) throw CodecFailure("damaged header");
      std::rewind(f.get());
      if (fgetPngResolution(f.get(), &xres, &yres) != 0) xres = yres = 0;
      break;
    case ImageFormat::WebP:
      // WebP carries no resolution.
      if (readHeaderWebP(path.c_str(), &w, &h, &spp) != 0) throw CodecFailure("damaged header");
      break;
    case ImageFormat::Bmp: {
      const RawHeader header = ReadBmpHeader(path);
      w = header.width;
      h = header.height;
      bps = header.bitsPerSample;
      spp = header.samplesPerPixel;
      xres = header.xResolution;
      yres = header.yResolution;
      break;
    }
    default: {
      l_int32 format = 0;
      if (pixReadHeader(path.c_str(), &format, &w, &h, &bps, &spp, &cmap) != 0)
        throw CodecFailure("damaged header");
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
  OrientAsExifSays(path, params);
}

PixPtr DecodeSingleFrame(const std::string& path, ImageFormat format, int orientation) {
  PixPtr pix;
  if (format == ImageFormat::Jpeg) {
    bool leaveToLeptonica = false;
    pix = ReadJpegRgb(path, leaveToLeptonica);
    if (pix) return ShownAsOriented(std::move(pix), orientation);
    if (!leaveToLeptonica) throw CodecFailure("damaged JPEG");
    // CMYK and YCCK. Damaged data fails the load rather than giving a
    // grey-filled page.
    l_int32 warnings = 0;
    pix.reset(pixReadJpeg(path.c_str(), 0, 1, &warnings, 0));
    if (pix && warnings > 0) pix.reset();
    if (pix) return ShownAsOriented(std::move(pix), orientation);
  } else if (format == ImageFormat::WebP) {
    return DecodeWebP(path);
  } else {
    // Checked against the file before Leptonica allocates the claimed picture.
    if (format == ImageFormat::Png) CheckPngData(path);
    if (format == ImageFormat::Pnm) (void)ReadPnmHeader(path);
    if (format == ImageFormat::Bmp) (void)ReadBmpHeader(path);
    pix.reset(pixRead(path.c_str()));
  }
  if (!pix) throw CodecFailure("decode failed");
  return pix;
}

}  // namespace pixdoc::imaging::detail
