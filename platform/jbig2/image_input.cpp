#include "image_input.h"

#include <leptonica/allheaders.h>

#include <memory>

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

}  // namespace

PageImage ReadPageImage(const std::string& path) {
  setMsgSeverity(L_SEVERITY_NONE);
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
