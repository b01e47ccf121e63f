#include "helpers/pdflib/tiff_g4_header.h"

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
    if (at < start_ || at + n > start_ + size_) {
      size_ = static_cast<size_t>(std::min<uint64_t>(sizeof window_, file_.Size() - at));
      if (!file_.ReadAt(at, window_, size_)) {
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

// The fields of the first directory that decide the quick route, with
// TIFF's defaults for those a file leaves out. A missing width, height,
// strip offset or length stays 0 and rules the quick route out.
struct Directory {
  uint32_t width = 0, height = 0;
  uint32_t bitsPerSample = 1, samplesPerPixel = 1, compression = 1, photometric = 0;
  uint32_t fillOrder = 1, rowsPerStrip = 0xFFFFFFFF, t6Options = 0, resolutionUnit = 2;
  uint32_t offset = 0, length = 0;
  uint32_t offsetCount = 0, lengthCount = 0;  // strips announced
  double xres = 0, yres = 0;
};

// Where a tag that must hold one SHORT or LONG value goes; nothing for
// other tags.
uint32_t* SingleValueField(Directory& d, uint32_t tag) {
  switch (tag) {
    case 256: return &d.width;
    case 257: return &d.height;
    case 258: return &d.bitsPerSample;
    case 259: return &d.compression;
    case 262: return &d.photometric;
    case 266: return &d.fillOrder;
    case 273: return &d.offset;
    case 277: return &d.samplesPerPixel;
    case 278: return &d.rowsPerStrip;
    case 279: return &d.length;
    case 293: return &d.t6Options;
    case 296: return &d.resolutionUnit;
    default: return nullptr;
  }
}

// A RATIONAL tag with one value; false when it is anything else.
bool ReadRational(Reader& r, uint64_t entry, uint32_t type, uint32_t n, double& out) {
  uint32_t at = 0, num = 0, den = 0;
  if (type != kRational || n != 1 || !r.U32(entry + 8, at) || !r.U32(at, num) ||
      !r.U32(uint64_t{at} + 4, den)) {
    return false;
  }
  out = den == 0 ? 0 : double(num) / den;
  return true;
}

// Reads the 12-byte directory entry at ENTRY into D; false when the entry
// cannot be read or rules the quick route out (tiles, a field this route
// needs as one value that holds several).
bool ReadEntry(Reader& r, uint64_t entry, Directory& d) {
  uint32_t tag = 0, type = 0, n = 0;
  if (!r.U16(entry, tag) || !r.U16(entry + 2, type) || !r.U32(entry + 4, n)) return false;
  const bool single = (type == kShort || type == kLong) && n == 1;
  uint32_t value = 0;
  if (single && !(type == kShort ? r.U16(entry + 8, value) : r.U32(entry + 8, value))) {
    return false;
  }
  if (tag == 273) d.offsetCount = n;
  if (tag == 279) d.lengthCount = n;
  if (tag == 282) return ReadRational(r, entry, type, n, d.xres);
  if (tag == 283) return ReadRational(r, entry, type, n, d.yres);
  if (tag >= 322 && tag <= 325) return false;  // tiles
  uint32_t* field = SingleValueField(d, tag);
  if (field == nullptr) return true;
  if (!single) return false;
  *field = value;
  return true;
}

// One bilevel Group 4 strip covering the whole page, inside the file.
bool IsSingleG4Strip(const Directory& d, uint64_t fileSize) {
  return d.width != 0 && d.height != 0 && d.width <= 0x7FFFFFFF && d.height <= 0x7FFFFFFF &&
         d.bitsPerSample == 1 && d.samplesPerPixel == 1 && d.compression == 4 &&
         d.photometric <= 1 && (d.fillOrder == 1 || d.fillOrder == 2) &&
         d.rowsPerStrip >= d.height && d.offsetCount == 1 && d.lengthCount == 1 &&
         (d.t6Options & 2) == 0 && d.length != 0 &&
         uint64_t{d.offset} + d.length <= fileSize;
}

SingleStripG4 StripOf(const Directory& d) {
  SingleStripG4 g;
  g.width = d.width;
  g.height = d.height;
  g.offset = d.offset;
  g.length = d.length;
  g.minIsBlack = d.photometric == 1;
  g.lsbFirst = d.fillOrder == 2;
  if (d.xres > 0 && d.yres > 0 && (d.resolutionUnit == 2 || d.resolutionUnit == 3)) {
    const double scale = d.resolutionUnit == 3 ? 2.54 : 1.0;
    g.xdpi = d.xres * scale;
    g.ydpi = d.yres * scale;
  }
  return g;
}

}  // namespace

std::optional<SingleStripG4> FindSingleStripG4(ImageFile& file) {
  unsigned char h[8];
  if (!file.ReadAt(0, h, 8)) return std::nullopt;
  const bool little = h[0] == 'I' && h[1] == 'I';
  if (!little && !(h[0] == 'M' && h[1] == 'M')) return std::nullopt;
  Reader r(file, little);
  uint32_t magic = 0, ifd = 0, count = 0;
  if (!r.U16(2, magic) || magic != 42 || !r.U32(4, ifd) || !r.U16(ifd, count) || count == 0 ||
      count > 500) {
    return std::nullopt;  // BigTIFF and anything odd take the full route
  }
  Directory d;
  for (uint32_t i = 0; i < count; ++i) {
    if (!ReadEntry(r, uint64_t{ifd} + 2 + uint64_t{i} * 12, d)) return std::nullopt;
  }
  if (!IsSingleG4Strip(d, file.Size())) return std::nullopt;
  return StripOf(d);
}

}  // namespace pdflib
