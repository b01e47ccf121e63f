#include "helpers/jbig2/image_input.h"

#include <leptonica/allheaders.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace pixdoc::jbig2 {
namespace {

struct PixDeleter {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Luminance of a colour-map entry, as a grey converter would compute it.
int EntryGrey(PIXCMAP* cmap, int index) {
  l_int32 r = 255, g = 255, b = 255;
  if (index < pixcmapGetCount(cmap)) pixcmapGetColor(cmap, index, &r, &g, &b);
  return (299 * r + 587 * g + 114 * b) / 1000;
}

Bitmap ToBitmap(PIX* pix, bool invert) {
  const int w = static_cast<int>(pixGetWidth(pix));
  const int h = static_cast<int>(pixGetHeight(pix));
  const int wpl = pixGetWpl(pix);
  const l_uint32* data = pixGetData(pix);
  Bitmap out(w, h);
  const int bytes = (w + 7) / 8;
  const uint8_t last_mask = static_cast<uint8_t>(0xFF << ((8 - (w & 7)) & 7));
  for (int y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<size_t>(y) * wpl;
    uint8_t* row = out.Row(y);
    for (int i = 0; i < bytes; ++i) {
      uint8_t b = static_cast<uint8_t>(line[i >> 2] >> (24 - 8 * (i & 3)));
      row[i] = invert ? static_cast<uint8_t>(~b) : b;
    }
    row[bytes - 1] &= last_mask;
  }
  return out;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::uint32_t Le32(const unsigned char* b) {
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

using BmpFile = std::unique_ptr<std::FILE, FileCloser>;

// What the header of an uncompressed 1-bit BMP says, checked against the
// file's size.
struct BmpLayout {
  std::uint32_t infoSize = 0;
  int width = 0;
  int height = 0;
  bool topDown = false;
  std::uint64_t offset = 0;    // of the first row
  std::uint64_t rowBytes = 0;  // rows are padded to 32 bits
  int xPpi = 0;
  int yPpi = 0;
};

int PixelsPerInch(std::uint32_t perMetre) {
  const auto v = static_cast<std::int32_t>(perMetre);
  return v > 0 && v < 10000000 ? static_cast<int>(v / 39.37 + 0.5) : 0;
}

// Nothing when the file is not an uncompressed 1-bit BMP; throws when it is
// one that is damaged or shorter than its header claims.
std::optional<BmpLayout> ReadBmpLayout(std::FILE* f, const std::string& path) {
  unsigned char b[54] = {};
  if (std::fread(b, 1, sizeof b, f) != sizeof b || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  BmpLayout layout;
  layout.infoSize = Le32(b + 14);
  const int depth = b[28] | b[29] << 8;
  const std::uint32_t compression = Le32(b + 30);
  if (depth != 1 || compression != 0 ||
      (layout.infoSize != 40 && layout.infoSize != 108 && layout.infoSize != 124))
    return std::nullopt;
  const auto width = static_cast<std::int32_t>(Le32(b + 18));
  const auto rawHeight = static_cast<std::int32_t>(Le32(b + 22));
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
    throw InputError("image '" + path + "' has no pixels");
  layout.topDown = rawHeight < 0;
  const std::int64_t height = layout.topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  layout.offset = Le32(b + 10);
  layout.rowBytes = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
  struct stat st {};
  if (::fstat(fileno(f), &st) != 0) throw InputError("cannot read image '" + path + "'");
  const auto fileBytes = static_cast<std::uint64_t>(st.st_size);
  if (layout.offset > fileBytes ||
      layout.rowBytes * static_cast<std::uint64_t>(height) > fileBytes - layout.offset)
    throw InputError("image '" + path + "' is shorter than its header says");
  if (height > 0x7FFFFFFF) throw InputError("image '" + path + "' is too tall");
  layout.width = width;
  layout.height = static_cast<int>(height);
  layout.xPpi = PixelsPerInch(Le32(b + 38));
  layout.yPpi = PixelsPerInch(Le32(b + 42));
  return layout;
}

// Which of the two colour-map entries is black. Without a map a set bit is
// black, as Leptonica reads such files.
struct BmpColours {
  bool uniform = false;  // both entries alike: the page is one colour
  bool black = false;    // that colour, when uniform
  bool invert = false;   // set bits are white: flip them
};

BmpColours ReadBmpColours(std::FILE* f, const BmpLayout& layout, const std::string& path) {
  BmpColours colours;
  const std::uint64_t mapAt = 14 + std::uint64_t{layout.infoSize};
  if (layout.offset < mapAt + 8) return colours;
  unsigned char map[8] = {};
  if (fseeko(f, static_cast<off_t>(mapAt), SEEK_SET) != 0 ||
      std::fread(map, 1, sizeof map, f) != sizeof map)
    throw InputError("cannot read image '" + path + "'");
  auto dark = [](const unsigned char* q) {
    return (299 * q[2] + 587 * q[1] + 114 * q[0]) / 1000 < 128;
  };
  const bool black0 = dark(map);
  const bool black1 = dark(map + 4);
  colours.uniform = black0 == black1;
  colours.black = black0;
  colours.invert = !colours.uniform && black0;
  return colours;
}

// The rows of the file, bottom-up or top-down, into a bitmap of the page.
Bitmap ReadBmpRows(std::FILE* f, const BmpLayout& layout, bool invert, const std::string& path) {
  Bitmap bitmap(layout.width, layout.height);
  if (fseeko(f, static_cast<off_t>(layout.offset), SEEK_SET) != 0)
    throw InputError("cannot read image '" + path + "'");
  const int bytes = (layout.width + 7) / 8;
  const auto lastMask = static_cast<uint8_t>(0xFF << ((8 - (layout.width & 7)) & 7));
  std::vector<uint8_t> row(static_cast<size_t>(layout.rowBytes));
  for (int i = 0; i < layout.height; ++i) {
    if (std::fread(row.data(), 1, row.size(), f) != row.size())
      throw InputError("cannot read image '" + path + "'");
    const int y = layout.topDown ? i : layout.height - 1 - i;
    uint8_t* out = bitmap.Row(y);
    for (int k = 0; k < bytes; ++k) out[k] = invert ? static_cast<uint8_t>(~row[k]) : row[k];
    out[bytes - 1] &= lastMask;
  }
  return bitmap;
}

// An uncompressed 1-bit BMP, the encoder's usual input, read row by row
// straight into the bitmap: no size limit beyond the file's own, and no
// second copy of the page (Leptonica's BMP reader holds the whole file and
// refuses pages above 400 megapixels, which an A0 page at 600 dpi is).
// Nothing when the file is some other kind of image; throws when it is a
// 1-bit BMP that is damaged or shorter than its header claims.
std::optional<PageImage> ReadBilevelBmp(const std::string& path) {
  BmpFile f(std::fopen(path.c_str(), "rb"));
  if (!f) return std::nullopt;
  const std::optional<BmpLayout> layout = ReadBmpLayout(f.get(), path);
  if (!layout) return std::nullopt;
  PageImage page;
  page.x_ppi = layout->xPpi;
  page.y_ppi = layout->yPpi;
  const BmpColours colours = ReadBmpColours(f.get(), *layout, path);
  if (colours.uniform) {
    page.bitmap = Bitmap(layout->width, layout->height);
    if (colours.black)
      for (int y = 0; y < page.bitmap.Height(); ++y) page.bitmap.SetRun(y, 0, layout->width - 1);
    return page;
  }
  page.bitmap = ReadBmpRows(f.get(), *layout, colours.invert, path);
  return page;
}

}  // namespace

PageImage ReadPageImage(const std::string& path) {
  setMsgSeverity(L_SEVERITY_NONE);
  if (std::optional<PageImage> bmp = ReadBilevelBmp(path)) return std::move(*bmp);
  PixPtr pix(pixRead(path.c_str()));
  if (!pix) throw InputError("cannot read image '" + path + "' (missing, unreadable or not an image)");
  if (pixGetWidth(pix.get()) <= 0 || pixGetHeight(pix.get()) <= 0) {
    throw InputError("image '" + path + "' has no pixels");
  }
  PageImage page;
  page.x_ppi = pixGetXRes(pix.get());
  page.y_ppi = pixGetYRes(pix.get());

  if (pixGetDepth(pix.get()) == 1) {
    PIXCMAP* cmap = pixGetColormap(pix.get());
    if (!cmap) {
      page.bitmap = ToBitmap(pix.get(), false);
      return page;
    }
    const bool black0 = EntryGrey(cmap, 0) < 128;
    const bool black1 = EntryGrey(cmap, 1) < 128;
    if (black0 == black1) {
      // Both entries the same shade: the page is uniformly that shade.
      page.bitmap = Bitmap(pixGetWidth(pix.get()), pixGetHeight(pix.get()));
      if (black0) {
        for (int y = 0; y < page.bitmap.Height(); ++y) page.bitmap.SetRun(y, 0, page.bitmap.Width() - 1);
      }
      return page;
    }
    page.bitmap = ToBitmap(pix.get(), black0);
    return page;
  }
  PixPtr grey(pixConvertTo8(pix.get(), 0));
  if (!grey) throw InputError("cannot convert image '" + path + "' to grey");
  PixPtr binary(pixThresholdToBinary(grey.get(), 128));
  if (!binary) throw InputError("cannot threshold image '" + path + "'");
  page.bitmap = ToBitmap(binary.get(), false);
  return page;
}

}  // namespace pixdoc::jbig2
