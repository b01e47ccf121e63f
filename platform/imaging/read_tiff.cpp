// TIFF: every directory is a frame. libtiff gives the parameters without
// decoding; Leptonica decodes bilevel frames, and libtiff's RGBA reader all
// others (grey, palette, RGB, 16-bit, tiles, CMYK, old-style JPEG, YCbCr).
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <tiffio.h>

#include "platform/imaging/data_bounds.h"
#include "platform/imaging/frame_codecs.h"
#include "platform/imaging/orientation.h"
#include "platform/imaging/tiff_directories.h"

namespace pixdoc::imaging::detail {
namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// How a TIFF is opened: to walk its directories (count the frames, find
// one, check where its data lies) or to decode a frame's pixels.
enum class TiffUse { Walk, Decode };

TiffPtr OpenTiff(const std::string& path, TiffUse use) {
  QuietLibraries();
  // Walks read without mapping: libtiff would otherwise map the whole file,
  // and walking the directory chain of a long volume (every page does, to
  // count and find its frame) faults most of the file into the process, so
  // its peak memory would grow with the page count. Pixels are decoded from
  // a mapped file, as before: read piece by piece, libtiff refuses tiles
  // whose byte count is not the one it expects (uncompressed bilevel tiles),
  // which it takes as they stand from a mapped file.
  TiffPtr tif(TIFFOpen(path.c_str(), use == TiffUse::Walk ? "rm" : "r"));
  if (!tif) throw CodecFailure("not a readable TIFF");
  return tif;
}

int CountFrames(TIFF* tif, const std::string& path) {
  // Counted from the directory chain itself: page-number tags can lie. The
  // chain must be whole, and libtiff must see as many directories as it has:
  // otherwise pages would go missing without a word.
  const int count = CountTiffDirectories(path);
  if (static_cast<int>(TIFFNumberOfDirectories(tif)) != count)
    throw CodecFailure("directory chain not readable to its end");
  if (!TIFFSetDirectory(tif, 0)) throw CodecFailure("bad first directory");
  return count;
}

// Most decoded bytes one coded byte can give, by compression; 0 where the
// codec sets no useful bound.
double MaxExpansion(uint16_t compression, uint32_t width, uint16_t samples) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return kPackBitsMaxRatio;
    case COMPRESSION_LZW: return kLzwMaxRatio;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return kDeflateMaxRatio;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      // At least one bit per row (a Group 4 row equal to the one above).
      return 8.0 * ((width + 7) / 8);
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
      // At least one bit for the DC of each 8 x 8 block of the first
      // component; the other components may be subsampled to nothing.
      return 8.0 * 64 * samples;
    default: return 0;
  }
}

// The coded data of an old-style JPEG page that old scanner software gave
// only as a JPEG interchange format stream (JPEGInterchangeFormat and its
// length), with no strip byte counts: the stream, as the directory states
// it, must lie inside the file. Returns its length; 0 when the page names no
// such stream.
std::uint64_t InterchangeFormatBytes(const std::string& path, int index,
                                     std::uint64_t fileBytes) {
  const std::optional<std::uint64_t> offset =
      TiffDirectoryNumber(path, index, TIFFTAG_JPEGIFOFFSET);
  const std::optional<std::uint64_t> length =
      TiffDirectoryNumber(path, index, TIFFTAG_JPEGIFBYTECOUNT);
  if (!offset || !length || *offset == 0 || *length == 0) return 0;
  if (*offset > fileBytes || *length > fileBytes - *offset)
    throw CodecFailure("JPEG interchange format stream outside the file");
  return *length;
}

// The strips or tiles of directory `index`, the current one, must lie inside
// the file and hold enough coded data for the picture the header claims.
// Checked before any pixel memory is allocated: a small file claiming a huge
// picture fails here.
void CheckCodedData(TIFF* tif, const std::string& path, int index, std::uint64_t fileBytes) {
  uint32_t w = 0, h = 0;
  uint16_t bps = 1, spp = 1, compression = COMPRESSION_NONE;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (w == 0 || h == 0) throw CodecFailure("no size");
  const bool tiled = TIFFIsTiled(tif) != 0;
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  const bool pieces =
      TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) &&
      TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) &&
      offsets && counts;
  std::uint64_t coded = 0;
  if (pieces) {
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < count; ++i) {
      if (offsets[i] > fileBytes || counts[i] > fileBytes - offsets[i])
        throw CodecFailure("strip or tile outside the file");
      coded += counts[i];
    }
  }
  if (coded == 0 && compression == COMPRESSION_OJPEG) {
    // No strip byte counts: an old-style JPEG page may still give its data
    // as an interchange format stream, which then bounds it.
    coded = InterchangeFormatBytes(path, index, fileBytes);
  } else if (!pieces) {
    throw CodecFailure("no strips");
  }
  const std::uint64_t decoded =
      (static_cast<std::uint64_t>(w) * bps * spp + 7) / 8 * static_cast<std::uint64_t>(h);
  RequirePlausible(decoded, coded, MaxExpansion(compression, w, spp));
}

int DotsPerInch(float value, uint16_t unit) {
  if (!(value > 0) || !std::isfinite(value)) return 0;
  double dpi = value;
  if (unit == RESUNIT_CENTIMETER) dpi *= 2.54;
  else if (unit != RESUNIT_INCH) return 0;  // a bare aspect ratio says nothing about size
  if (dpi > 1e6) return 0;
  return static_cast<int>(std::lround(dpi));
}

// The Orientation tag of the current directory; 1 when it has none or an
// unknown one.
int FrameOrientation(TIFF* tif) {
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  return orientation >= 1 && orientation <= 8 ? orientation : kAsStored;
}

void SelectFrame(TIFF* tif, int index) {
  if (!TIFFSetDirectory(tif, static_cast<tdir_t>(index))) throw CodecFailure("bad directory");
}

// Pixels of the current directory through libtiff's RGBA interface. The
// raster is the bitmap's own memory (a 32-bit bitmap's rows are exactly
// `w` words), not zero-filled first: only what was decoded is touched, and
// only one picture-sized block exists.
PixPtr DecodeRgba(TIFF* tif, int orientation) {
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  if (w == 0 || h == 0 || w > 200000 || h > 200000) throw CodecFailure("bad size");
  PixPtr pix(pixCreateNoInit(static_cast<l_int32>(w), static_cast<l_int32>(h), 32));
  if (!pix) throw CodecFailure("no memory");
  if (pixGetWpl(pix.get()) != static_cast<l_int32>(w)) throw CodecFailure("unexpected row length");
  // Without an extra (alpha) sample every pixel comes out opaque: the bitmap
  // is plain RGB then, and needs no second, composited copy later.
  uint16_t extraCount = 0;
  uint16_t* extraKinds = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds);
  pixSetSpp(pix.get(), extraCount > 0 ? 4 : 3);
  l_uint32* data = pixGetData(pix.get());
  // Stop at the first damaged strip or tile: a half-decoded page is no page.
  // The rows as stored (asked for in the frame's own orientation, libtiff
  // turns nothing): libtiff would only mirror a picture that is to be shown
  // turned, and the caller shows it as its orientation says.
  if (!TIFFReadRGBAImageOriented(tif, w, h, data, orientation, 1))
    throw CodecFailure("RGBA decode failed");
  const size_t total = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < total; ++i) {
    const uint32_t v = data[i];
    composeRGBAPixel(TIFFGetR(v), TIFFGetG(v), TIFFGetB(v), TIFFGetA(v), data + i);
  }
  return pix;
}

// The sum of the byte counts of the current directory's strips or tiles;
// 0 when it states none.
std::uint64_t StatedCodedBytes(TIFF* tif) {
  const bool tiled = TIFFIsTiled(tif) != 0;
  uint64_t* counts = nullptr;
  if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
      counts == nullptr) {
    return 0;
  }
  const uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::uint64_t sum = 0;
  for (uint32_t i = 0; i < pieces; ++i) sum += counts[i];
  return sum;
}

}  // namespace

std::vector<std::uint64_t> TiffFrameBytes(const std::string& path) {
  TiffPtr tif = OpenTiff(path, TiffUse::Walk);
  const int count = CountFrames(tif.get(), path);
  std::vector<std::uint64_t> sizes;
  sizes.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    if (index > 0 && TIFFReadDirectory(tif.get()) != 1) throw CodecFailure("bad directory");
    sizes.push_back(StatedCodedBytes(tif.get()));
  }
  return sizes;
}

void ProbeTiff(const std::string& path, int index, FrameParams& params) {
  TiffPtr tif = OpenTiff(path, TiffUse::Walk);
  params.frameCount = CountFrames(tif.get(), path);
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
  params.orientation = FrameOrientation(tif.get());
  params.width = static_cast<int>(w);
  params.height = static_cast<int>(h);
  params.bitsPerSample = bps;
  params.samplesPerPixel = spp;
  params.xResolution = DotsPerInch(xres, unit);
  params.yResolution = DotsPerInch(yres, unit);
  if (ExchangesSides(params.orientation)) {
    std::swap(params.width, params.height);
    std::swap(params.xResolution, params.yResolution);
  }
}

PixPtr DecodeTiff(const std::string& path, int index) {
  uint16_t bps = 1, spp = 1;
  int orientation = kAsStored;
  {
    TiffPtr tif = OpenTiff(path, TiffUse::Walk);
    if (index < 0 || index >= CountFrames(tif.get(), path)) throw CodecFailure("no such frame");
    SelectFrame(tif.get(), index);
    CheckCodedData(tif.get(), path, index, FileBytes(path));
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    orientation = FrameOrientation(tif.get());
  }
  if (bps == 1 && spp == 1) {
    // Bilevel frames (G3, G4, packbits ...) through Leptonica, which keeps
    // them 1 bit and is fast at it, and shows them as their orientation says.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw CodecFailure("cannot open");
    PixPtr pix(pixReadStreamTiff(f, index));
    std::fclose(f);
    if (pix) return pix;
  }
  // Everything else through libtiff's RGBA reader, which, unlike Leptonica,
  // stops at a damaged strip instead of handing back a half-decoded page.
  TiffPtr tif = OpenTiff(path, TiffUse::Decode);
  SelectFrame(tif.get(), index);
  PixPtr rgba = ShownAsOriented(DecodeRgba(tif.get(), orientation), orientation);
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
