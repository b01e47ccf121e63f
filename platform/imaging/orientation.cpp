/*
 * Finds a JPEG's EXIF orientation by walking its marker segments up to the first scan and reading
 * tag 0x0112 from the TIFF data in an Exif APP1 segment; any failed or short read gives 1. The
 * small mappings classify an orientation, and ShownAsOriented turns a stored bitmap into the
 * picture as shown with Leptonica flips and quarter turns.
 */
#include "platform/imaging/orientation.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/imaging/frame_codecs.h"

namespace pixdoc::imaging {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr int kOrientationTag = 0x0112;
constexpr int kShortType = 3;

std::uint32_t Be16(const unsigned char* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

// The orientation in the TIFF structure that EXIF data is (its first IFD),
// 1 when it names none.
int TiffHeaderOrientation(const std::vector<unsigned char>& tiff) {
  if (tiff.size() < 8) return kAsStored;
  // II means little-endian and MM big-endian; anything else gives 1, and both lambdas below read
  // in the order found here.
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return kAsStored;
  const auto u16 = [&](std::size_t at) -> std::uint32_t {
    return little ? tiff[at] | (std::uint32_t{tiff[at + 1]} << 8) : Be16(&tiff[at]);
  };
  const auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
  };
  if (u16(2) != 42) return kAsStored;
  const std::uint32_t ifd = u32(4);
  // The IFD offset must leave room for the two-byte entry count; the size is at least 8 here, so
  // the subtraction cannot wrap.
  if (ifd > tiff.size() - 2) return kAsStored;
  const std::uint32_t entries = u16(ifd);
  for (std::uint32_t i = 0; i < entries; ++i) {
    // Entries are 12 bytes each (tag, type, count, value field); an entry that would run past the
    // data ends the search.
    const std::size_t at = ifd + 2 + static_cast<std::size_t>(i) * 12;
    if (at + 12 > tiff.size()) break;
    if (u16(at) != kOrientationTag) continue;
    // A type other than SHORT or a count other than one gives 1; a short fills the first two bytes
    // of the value field in either byte order, so the MM entry 01 12 00 03 00 00 00 01 00 06 00 00
    // gives 6.
    if (u16(at + 2) != kShortType || u32(at + 4) != 1) return kAsStored;
    const std::uint32_t value = u16(at + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : kAsStored;
  }
  return kAsStored;
}

}  // namespace

int JpegExifOrientation(const std::string& path) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return kAsStored;
  unsigned char b[4];
  if (std::fread(b, 1, 2, file.get()) != 2 || b[0] != 0xFF || b[1] != 0xD8) return kAsStored;
  // Segments up to the first scan; EXIF data is an APP1 segment that
  // begins "Exif\0\0".
  for (;;) {
    if (std::fread(b, 1, 2, file.get()) != 2 || b[0] != 0xFF) return kAsStored;
    int marker = b[1];
    while (marker == 0xFF) {  // fill bytes
      const int next = std::fgetc(file.get());
      if (next == EOF) return kAsStored;
      marker = next;
    }
    // SOI, TEM and RST0 to RST7 stand alone with no length field, so the loop goes straight on to
    // the next marker.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA) return kAsStored;
    if (std::fread(b, 1, 2, file.get()) != 2) return kAsStored;
    const std::uint32_t length = Be16(b);
    if (length < 2) return kAsStored;
    // The length counts its own two bytes; 2 + 6 + 8 is that field, the six-byte Exif signature
    // and the eight-byte TIFF header, the least that can hold an orientation.
    if (marker == 0xE1 && length >= 2 + 6 + 8) {
      std::vector<unsigned char> data(length - 2);
      if (std::fread(data.data(), 1, data.size(), file.get()) != data.size()) return kAsStored;
      static constexpr unsigned char kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
      if (std::equal(kExif, kExif + 6, data.begin())) {
        return TiffHeaderOrientation(std::vector<unsigned char>(data.begin() + 6, data.end()));
      }
      continue;
    }
    if (std::fseek(file.get(), static_cast<long>(length - 2), SEEK_CUR) != 0) return kAsStored;
  }
}

bool ExchangesSides(int orientation) { return orientation >= 5 && orientation <= 8; }

bool Mirrors(int orientation) {
  return orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
}

int ClockwiseTurn(int orientation) {
  switch (orientation) {
    case 3: return 180;
    case 6: return 90;
    case 8: return 270;
    default: return 0;
  }
}

namespace detail {

PixPtr ShownAsOriented(PixPtr pix, int orientation) {
  if (orientation <= kAsStored || orientation > 8) return pix;
  const auto checked = [](PIX* made) {
    if (!made) throw CodecFailure("no memory");
    return PixPtr(made);
  };
  switch (orientation) {
    case 2: return checked(pixFlipLR(nullptr, pix.get()));
    case 3: return checked(pixRotate180(nullptr, pix.get()));
    case 4: return checked(pixFlipTB(nullptr, pix.get()));
    case 5: {  // rows for columns: mirrored left to right, then a quarter counter-clockwise
      PixPtr mirrored = checked(pixFlipLR(nullptr, pix.get()));
      // The stored bitmap is freed before the rotation allocates, so at most two full bitmaps are
      // held at once.
      pix.reset();
      return checked(pixRotate90(mirrored.get(), -1));
    }
    case 6: return checked(pixRotate90(pix.get(), 1));
    case 7: {  // mirrored left to right, then a quarter clockwise
      PixPtr mirrored = checked(pixFlipLR(nullptr, pix.get()));
      pix.reset();
      return checked(pixRotate90(mirrored.get(), 1));
    }
    case 8: return checked(pixRotate90(pix.get(), -1));
    default: return pix;
  }
}

}  // namespace detail
}  // namespace pixdoc::imaging
