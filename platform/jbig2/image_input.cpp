#include "image_input.h"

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

// An uncompressed 1-bit BMP, the encoder's usual input, read row by row
// straight into the bitmap: no size limit beyond the file's own, and no
// second copy of the page (Leptonica's BMP reader holds the whole file and
// refuses pages above 400 megapixels, which an A0 page at 600 dpi is).
// Nothing when the file is some other kind of image; throws when it is a
// 1-bit BMP that is damaged or shorter than its header claims.
std::optional<PageImage> ReadBilevelBmp(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return std::nullopt;
  unsigned char b[62] = {};
  if (std::fread(b, 1, 54, f.get()) != 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  const std::uint32_t infoSize = Le32(b + 14);
  const int depth = b[28] | b[29] << 8;
  const std::uint32_t compression = Le32(b + 30);
  if (depth != 1 || compression != 0 || (infoSize != 40 && infoSize != 108 && infoSize != 124))
    return std::nullopt;
  const auto width = static_cast<std::int32_t>(Le32(b + 18));
  const auto rawHeight = static_cast<std::int32_t>(Le32(b + 22));
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
    throw InputError("image '" + path + "' has no pixels");
  const bool topDown = rawHeight < 0;
  const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  const std::uint64_t offset = Le32(b + 10);
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
  struct stat st {};
  if (::fstat(fileno(f.get()), &st) != 0) throw InputError("cannot read image '" + path + "'");
  const auto fileBytes = static_cast<std::uint64_t>(st.st_size);
  if (offset > fileBytes || rowBytes * static_cast<std::uint64_t>(height) > fileBytes - offset)
    throw InputError("image '" + path + "' is shorter than its header says");
  if (height > 0x7FFFFFFF) throw InputError("image '" + path + "' is too tall");

  auto ppi = [](std::uint32_t ppm) {
    const auto v = static_cast<std::int32_t>(ppm);
    return v > 0 && v < 10000000 ? static_cast<int>(v / 39.37 + 0.5) : 0;
  };
  PageImage page;
  page.x_ppi = ppi(Le32(b + 38));
  page.y_ppi = ppi(Le32(b + 42));

  // Colour map: which of the two entries is black (without one, a set bit
  // is black, as Leptonica reads such files).
  bool invert = false;
  const std::uint64_t mapAt = 14 + std::uint64_t{infoSize};
  if (offset >= mapAt + 8) {
    unsigned char map[8] = {};
    if (fseeko(f.get(), static_cast<off_t>(mapAt), SEEK_SET) != 0 ||
        std::fread(map, 1, sizeof map, f.get()) != sizeof map)
      throw InputError("cannot read image '" + path + "'");
    auto grey = [](const unsigned char* q) { return (299 * q[2] + 587 * q[1] + 114 * q[0]) / 1000; };
    const bool black0 = grey(map) < 128;
    const bool black1 = grey(map + 4) < 128;
    if (black0 == black1) {
      page.bitmap = Bitmap(width, static_cast<int>(height));
      if (black0)
        for (int y = 0; y < page.bitmap.Height(); ++y) page.bitmap.SetRun(y, 0, width - 1);
      return page;
    }
    invert = black0;  // set bits are white: flip them
  }

  page.bitmap = Bitmap(width, static_cast<int>(height));
  if (fseeko(f.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
    throw InputError("cannot read image '" + path + "'");
  const int bytes = (width + 7) / 8;
  const auto lastMask = static_cast<uint8_t>(0xFF << ((8 - (width & 7)) & 7));
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
  for (std::int64_t i = 0; i < height; ++i) {
    if (std::fread(row.data(), 1, row.size(), f.get()) != row.size())
      throw InputError("cannot read image '" + path + "'");
    const int y = static_cast<int>(topDown ? i : height - 1 - i);
    uint8_t* out = page.bitmap.Row(y);
    for (int k = 0; k < bytes; ++k) out[k] = invert ? static_cast<uint8_t>(~row[k]) : row[k];
    out[bytes - 1] &= lastMask;
  }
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
