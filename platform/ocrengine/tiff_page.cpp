/*
 * Reads the first frame of a TIFF for recognition, turning every failure into an EngineError of
 * kind UnreadableImage. ReadTiffPage first checks that the file exists, then CheckHeader checks
 * format, frame count and page size from the header alone, so an oversized page is refused before
 * any pixel is decoded. Only then is frame 0 decoded, brought to 1, 8 or 32 bits by Normalise, and
 * given back its resolution.
 */
#include "platform/ocrengine/tiff_page.h"

#include <leptonica/allheaders.h>

#include <filesystem>
#include <system_error>

#include "platform/ocrengine/engine_error.h"

namespace pixdoc::ocrengine {
namespace {

[[noreturn]] void Unreadable(const std::string& path, const std::string& why) {
  throw EngineError(EngineErrorKind::UnreadableImage, path + ": " + why);
}

// Every TIFF compression Leptonica reports is accepted; any other format is refused even if
// Leptonica could decode it.
bool IsTiffFormat(l_int32 format) {
  switch (format) {
    case IFF_TIFF: case IFF_TIFF_PACKBITS: case IFF_TIFF_RLE: case IFF_TIFF_G3:
    case IFF_TIFF_G4: case IFF_TIFF_LZW: case IFF_TIFF_ZIP: case IFF_TIFF_JPEG:
      return true;
    default:
      return false;
  }
}

void CheckHeader(const std::string& path) {
  l_int32 format = IFF_UNKNOWN;
  if (findFileFormat(path.c_str(), &format) != 0 || !IsTiffFormat(format)) {
    Unreadable(path, "not a TIFF file");
  }
  FILE* file = fopenReadStream(path.c_str());
  if (file == nullptr) Unreadable(path, "cannot be opened");
  l_int32 frames = 0;
  const l_int32 counted = tiffGetCount(file, &frames);
  // The stream is closed before the count is checked, so a throw below never leaves it open.
  fclose(file);
  if (counted != 0 || frames < 1) Unreadable(path, "holds no image");

  l_int32 w = 0, h = 0, bps = 0, spp = 0, res = 0, cmap = 0, tiffFormat = 0;
  if (readHeaderTiff(path.c_str(), 0, &w, &h, &bps, &spp, &res, &cmap, &tiffFormat) != 0) {
    Unreadable(path, "damaged TIFF header");
  }
  // The product is taken in long long: 32767 x 32767 is about 1.07 billion, which would overflow
  // int, and it exceeds 2^27 (134,217,728) although each side fits.
  if (w < 1 || h < 1 || w > kMaxPageSide || h > kMaxPageSide ||
      static_cast<long long>(w) * h > kMaxPagePixels) {
    Unreadable(path, "page of " + std::to_string(w) + " x " + std::to_string(h) +
                         " pixels is empty or too large for recognition");
  }
}

// Tesseract takes 1, 8 and 32 bits per pixel; everything else is made grey
// or colour first so that the engine never guesses.
imaging::PixPtr Normalise(imaging::PixPtr pix) {
  // The colour map is checked before depth, so a mapped image of any depth is expanded through its
  // map.
  if (pixGetColormap(pix.get()) != nullptr) {
    pix.reset(pixRemoveColormap(pix.get(), REMOVE_CMAP_BASED_ON_SRC));
  } else if (pixGetDepth(pix.get()) == 16) {
    pix.reset(pixConvert16To8(pix.get(), L_MS_BYTE));
  } else if (pixGetDepth(pix.get()) == 2 || pixGetDepth(pix.get()) == 4) {
    pix.reset(pixConvertTo8(pix.get(), 0));
  } else if (pixGetDepth(pix.get()) == 24) {
    pix.reset(pixConvert24To32(pix.get()));
  }
  return pix;
}

}  // namespace

imaging::PixPtr ReadTiffPage(const std::string& path) {
  std::error_code ec;
  // Passing ec keeps the check from throwing, so any filesystem error reads as a missing file.
  if (!std::filesystem::is_regular_file(path, ec)) Unreadable(path, "no such file");
  CheckHeader(path);
  imaging::PixPtr pix(pixReadTiff(path.c_str(), 0));
  if (!pix) Unreadable(path, "the TIFF image cannot be decoded");
  const l_int32 xres = pixGetXRes(pix.get());
  const l_int32 yres = pixGetYRes(pix.get());
  pix = Normalise(std::move(pix));
  // A failed conversion in Normalise leaves pix null.
  if (!pix) Unreadable(path, "the TIFF image cannot be converted for recognition");
  pixSetResolution(pix.get(), xres, yres);
  return pix;
}

}  // namespace pixdoc::ocrengine
