// TIFF: every directory is a frame. libtiff gives the parameters without
// decoding; Leptonica decodes bilevel frames, and libtiff's RGBA reader all
// others (grey, palette, RGB, 16-bit, tiles, CMYK, old-style JPEG, YCbCr).
#include <cmath>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "imaging/frame_codecs.h"

namespace pixdoc::imaging::detail {
namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr OpenTiff(const std::string& path) {
  QuietLibraries();
  TiffPtr tif(TIFFOpen(path.c_str(), "r"));
  if (!tif) throw CodecFailure("not a readable TIFF");
  return tif;
}

int CountFrames(TIFF* tif) {
  // Counted from the directory chain itself: page-number tags can lie.
  const tdir_t count = TIFFNumberOfDirectories(tif);
  if (!TIFFSetDirectory(tif, 0)) throw CodecFailure("bad first directory");
  return static_cast<int>(count);
}

int DotsPerInch(float value, uint16_t unit) {
  if (!(value > 0) || !std::isfinite(value)) return 0;
  double dpi = value;
  if (unit == RESUNIT_CENTIMETER) dpi *= 2.54;
  else if (unit != RESUNIT_INCH) return 0;  // a bare aspect ratio says nothing about size
  if (dpi > 1e6) return 0;
  return static_cast<int>(std::lround(dpi));
}

void SelectFrame(TIFF* tif, int index) {
  if (!TIFFSetDirectory(tif, static_cast<tdir_t>(index))) throw CodecFailure("bad directory");
}

// Pixels of the current directory through libtiff's RGBA interface.
PixPtr DecodeRgba(TIFF* tif) {
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  if (w == 0 || h == 0 || w > 200000 || h > 200000) throw CodecFailure("bad size");
  std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
  // Stop at the first damaged strip or tile: a half-decoded page is no page.
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 1))
    throw CodecFailure("RGBA decode failed");
  PixPtr pix(pixCreate(static_cast<l_int32>(w), static_cast<l_int32>(h), 32));
  if (!pix) throw CodecFailure("no memory");
  pixSetSpp(pix.get(), 4);
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t* src = raster.data() + static_cast<size_t>(y) * w;
    l_uint32* line = data + static_cast<size_t>(y) * wpl;
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = src[x];
      composeRGBAPixel(TIFFGetR(v), TIFFGetG(v), TIFFGetB(v), TIFFGetA(v), line + x);
    }
  }
  return pix;
}

}  // namespace

void ProbeTiff(const std::string& path, int index, FrameParams& params) {
  TiffPtr tif = OpenTiff(path);
  params.frameCount = CountFrames(tif.get());
  params.width = params.height = params.bitsPerSample = params.samplesPerPixel = 0;
  params.xResolution = params.yResolution = 0;
  if (index < 0 || index >= params.frameCount) return;
  SelectFrame(tif.get(), index);
  uint32_t w = 0, h = 0;
  uint16_t bps = 1, spp = 1, unit = RESUNIT_INCH;
  float xres = 0, yres = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) ||
      !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) || w == 0 || h == 0)
    throw CodecFailure("no size");
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &yres);
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) throw CodecFailure("size out of range");
  params.width = static_cast<int>(w);
  params.height = static_cast<int>(h);
  params.bitsPerSample = bps;
  params.samplesPerPixel = spp;
  params.xResolution = DotsPerInch(xres, unit);
  params.yResolution = DotsPerInch(yres, unit);
}

PixPtr DecodeTiff(const std::string& path, int index) {
  uint16_t bps = 1, spp = 1;
  {
    TiffPtr tif = OpenTiff(path);
    if (index < 0 || index >= CountFrames(tif.get())) throw CodecFailure("no such frame");
    SelectFrame(tif.get(), index);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
  }
  if (bps == 1 && spp == 1) {
    // Bilevel frames (G3, G4, packbits ...) through Leptonica, which keeps
    // them 1 bit and is fast at it.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw CodecFailure("cannot open");
    PixPtr pix(pixReadStreamTiff(f, index));
    std::fclose(f);
    if (pix) return pix;
  }
  // Everything else through libtiff's RGBA reader, which, unlike Leptonica,
  // stops at a damaged strip instead of handing back a half-decoded page.
  TiffPtr tif = OpenTiff(path);
  SelectFrame(tif.get(), index);
  PixPtr rgba = DecodeRgba(tif.get());
  if (bps == 1 && spp == 1) {
    // A bilevel frame stays bilevel, whatever path decoded it.
    PixPtr grey(pixConvertRGBToLuminance(rgba.get()));
    if (!grey) throw CodecFailure("no memory");
    PixPtr bw(pixThresholdToBinary(grey.get(), 128));
    if (!bw) throw CodecFailure("no memory");
    return bw;
  }
  return rgba;
}

}  // namespace pixdoc::imaging::detail
