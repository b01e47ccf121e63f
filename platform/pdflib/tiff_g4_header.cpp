/*
 * Decides from a classic TIFF's header and first directory whether the image is one strip of
 * 1-bit, one-sample data with compression 4 and no tiles. If so it returns the size, the strip's
 * offset and length, bit order, photometric sense and resolution. Reader gets values in the file's
 * byte order through a 4096-byte window. Anything unexpected gives no result rather than an error.
 */
#include "tiff_g4_header.h"

#include <algorithm>

namespace pdflib {
namespace {

// Reads through a small window, since a directory written after the image
// data lies beyond the head that ImageFile keeps.
class Reader {
 public:
  Reader(ImageFile& file, bool little) : file_(file), little_(little) {}
  bool U16(uint64_t at, uint32_t& v) {
    const unsigned char* b = Bytes(at, 2);
    if (b == nullptr) return false;
    v = little_ ? (b[0] | (uint32_t{b[1]} << 8)) : Be16(b);
    return true;
  }
  bool U32(uint64_t at, uint32_t& v) {
    const unsigned char* b = Bytes(at, 4);
    if (b == nullptr) return false;
    v = little_ ? (b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24))
                : Be32(b);
    return true;
  }

 private:
  const unsigned char* Bytes(uint64_t at, size_t n) {
    if (at + n > file_.Size()) return nullptr;
    // Refills when the value is not wholly inside the window: the new window starts at `at` and
    // holds up to 4096 bytes, so at 10000 in a 12000-byte file it holds 2000.
    if (at < start_ || at + n > start_ + size_) {
      size_ = static_cast<size_t>(std::min<uint64_t>(sizeof window_, file_.Size() - at));
      if (!file_.ReadAt(at, window_, size_)) {
        // With the size cleared, the next call always refills instead of serving stale bytes.
        size_ = 0;
        return nullptr;
      }
      start_ = at;
    }
    return window_ + (at - start_);
  }

  ImageFile& file_;
  bool little_;
  unsigned char window_[4096];
  uint64_t start_ = 0;
  size_t size_ = 0;
};

constexpr uint32_t kShort = 3, kLong = 4, kRational = 5;

}  // namespace

std::optional<SingleStripG4> FindSingleStripG4(ImageFile& file) {
  unsigned char h[8];
  if (!file.ReadAt(0, h, 8)) return std::nullopt;
  const bool little = h[0] == 'I' && h[1] == 'I';
  if (!little && !(h[0] == 'M' && h[1] == 'M')) return std::nullopt;
  Reader r(file, little);
  uint32_t magic = 0, ifd = 0, count = 0;
  // Byte 2 must hold 42 and bytes 4 to 7 the first directory's offset, whose first two bytes give
  // the entry count.
  if (!r.U16(2, magic) || magic != 42 || !r.U32(4, ifd) || !r.U16(ifd, count) || count == 0 ||
      count > 500) {
    return std::nullopt;  // BigTIFF and anything odd take the full route
  }
  SingleStripG4 g;
  uint32_t bps = 1, spp = 1, compression = 1, photometric = 0, fill = 1, rows = 0xFFFFFFFF;
  uint32_t t6 = 0, unit = 2, offsetCount = 0, lengthCount = 0;
  double xres = 0, yres = 0;
  bool haveWidth = false, haveHeight = false;
  for (uint32_t i = 0; i < count; ++i) {
    // Entries are 12 bytes after the 2-byte count: entry 3 of a directory at 8 starts at 8 + 2 +
    // 36 = 46.
    const uint64_t e = uint64_t{ifd} + 2 + uint64_t{i} * 12;
    uint32_t tag = 0, type = 0, n = 0;
    if (!r.U16(e, tag) || !r.U16(e + 2, type) || !r.U32(e + 4, n)) return std::nullopt;
    uint32_t value = 0;
    if (type == kShort && n == 1) {
      if (!r.U16(e + 8, value)) return std::nullopt;
    } else if (type == kLong && n == 1) {
      if (!r.U32(e + 8, value)) return std::nullopt;
    }
    const bool single = (type == kShort || type == kLong) && n == 1;
    auto rational = [&](double& out) {
      uint32_t at = 0, num = 0, den = 0;
      // The entry holds the offset of two LONGs, numerator then denominator; a zero denominator
      // gives 0, which later counts as no resolution.
      if (type != kRational || n != 1 || !r.U32(e + 8, at) || !r.U32(at, num) ||
          !r.U32(uint64_t{at} + 4, den)) {
        return false;
      }
      out = den == 0 ? 0 : double(num) / den;
      return true;
    };
    switch (tag) {
      case 256: if (!single) return std::nullopt; g.width = value; haveWidth = true; break;
      case 257: if (!single) return std::nullopt; g.height = value; haveHeight = true; break;
      case 258: if (!single) return std::nullopt; bps = value; break;
      case 259: if (!single) return std::nullopt; compression = value; break;
      case 262: if (!single) return std::nullopt; photometric = value; break;
      case 266: if (!single) return std::nullopt; fill = value; break;
      // The count is stored before the single check; it stays 0 when the tag is absent, which the
      // final check refuses.
      case 273: offsetCount = n; if (!single) return std::nullopt; g.offset = value; break;
      case 277: if (!single) return std::nullopt; spp = value; break;
      case 278: if (!single) return std::nullopt; rows = value; break;
      case 279: lengthCount = n; if (!single) return std::nullopt; g.length = value; break;
      case 282: if (!rational(xres)) return std::nullopt; break;
      case 283: if (!rational(yres)) return std::nullopt; break;
      case 293: if (!single) return std::nullopt; t6 = value; break;
      case 296: if (!single) return std::nullopt; unit = value; break;
      case 322: case 323: case 324: case 325: return std::nullopt;  // tiles
      default: break;
    }
  }
  // Rows per strip defaults to 0xFFFFFFFF, so a file without it is one strip; T6 options with
  // value 2 set are refused.
  if (!haveWidth || !haveHeight || g.width == 0 || g.height == 0 || g.width > 0x7FFFFFFF ||
      g.height > 0x7FFFFFFF || bps != 1 || spp != 1 || compression != 4 || photometric > 1 ||
      (fill != 1 && fill != 2) || rows < g.height || offsetCount != 1 || lengthCount != 1 ||
      (t6 & 2) != 0 || g.length == 0 || g.offset + g.length > file.Size()) {
    return std::nullopt;
  }
  g.minIsBlack = photometric == 1;
  g.lsbFirst = fill == 2;
  // Unit 3 is centimetres: 118.11 per centimetre times 2.54 gives 300 dpi.
  if (xres > 0 && yres > 0 && (unit == 2 || unit == 3)) {
    const double scale = unit == 3 ? 2.54 : 1.0;
    g.xdpi = xres * scale;
    g.ydpi = yres * scale;
  }
  return g;
}

}  // namespace pdflib
