#include "platform/imaging/frame_sizes.h"

#include <tiffio.h>

#include <memory>

#include "platform/imaging/frame_codecs.h"
#include "platform/imaging/tiff_directories.h"

namespace pixdoc::imaging {
namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// The sum of the byte counts of the current directory's strips or tiles;
// 0 when it states none.
std::uint64_t CodedBytes(TIFF* tif) {
  const bool tiled = TIFFIsTiled(tif) != 0;
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  uint64_t* counts = nullptr;
  if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) ||
      counts == nullptr) {
    return 0;
  }
  std::uint64_t sum = 0;
  for (std::uint32_t i = 0; i < pieces; ++i) sum += counts[i];
  return sum;
}

}  // namespace

std::vector<std::uint64_t> TiffFrameBytes(const std::string& path) {
  detail::QuietLibraries();
  try {
    if (detail::DetectFormat(path) != ImageFormat::Tiff) return {};
  } catch (const detail::CodecFailure&) {
    return {};
  }
  // Read without mapping, as every walk of a long volume's directories.
  const std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "rm"));
  if (!tif) return {};
  std::vector<std::uint64_t> sizes;
  do {
    sizes.push_back(CodedBytes(tif.get()));
  } while (TIFFReadDirectory(tif.get()) == 1);
  // Only a chain that can be read to its end, every directory of it, is a
  // measure of the file (as when its frames are counted).
  try {
    if (static_cast<std::size_t>(detail::CountTiffDirectories(path)) != sizes.size()) return {};
  } catch (const detail::CodecFailure&) {
    return {};
  }
  return sizes;
}

}  // namespace pixdoc::imaging
