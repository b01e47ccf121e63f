/*
 * Copies a Leptonica image into a packed 8-bit buffer. The constructor decides between colour and
 * grey, converts with Leptonica, and unpacks each row into pixels_. View then lends that buffer
 * with rows exactly width x channels bytes long.
 */
#include "platform/ppocr/pix_page.h"

#include "platform/imaging/pix_ptr.h"
#include "platform/ppocr/ppocr_error.h"

namespace pixdoc::ppocr {

PixPage::PixPage(PIX* pix) {
  if (pix == nullptr) throw PpocrError(PpocrErrorKind::UnusablePage, "PP-OCR: no page");
  // The lambda runs only when there is a colormap. A palette with no colour entries is converted
  // to grey.
  const bool colour = pixGetDepth(pix) == 32 || (pixGetColormap(pix) != nullptr && [&] {
                        l_int32 isColour = 0;
                        pixcmapHasColor(pixGetColormap(pix), &isColour);
                        return isColour != 0;
                      }());
  // PixPtr holds the converted copy only for the constructor; pixels_ keeps the pixels afterwards.
  imaging::PixPtr converted(colour ? pixConvertTo32(pix) : pixConvertTo8(pix, 0));
  if (!converted) throw PpocrError(PpocrErrorKind::UnusablePage, "PP-OCR: the page's pixels could not be converted");
  width_ = pixGetWidth(converted.get());
  height_ = pixGetHeight(converted.get());
  channels_ = colour ? 3 : 1;
  pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) *
                 static_cast<std::size_t>(channels_));
  unsigned char* out = pixels_.data();
  for (int y = 0; y < height_; ++y) {
    // wpl counts 32-bit words, so a row starts y x wpl words into the data.
    const l_uint32* row = pixGetData(converted.get()) + static_cast<std::ptrdiff_t>(y) * pixGetWpl(converted.get());
    for (int x = 0; x < width_; ++x) {
      if (colour) {
        l_int32 r = 0;
        l_int32 g = 0;
        l_int32 b = 0;
        // Samples are written in R, G, B order, the 3-channel layout PageImage expects; the fourth
        // byte is not copied.
        extractRGBValues(row[x], &r, &g, &b);
        *out++ = static_cast<unsigned char>(r);
        *out++ = static_cast<unsigned char>(g);
        *out++ = static_cast<unsigned char>(b);
      } else {
        *out++ = static_cast<unsigned char>(GET_DATA_BYTE(row, x));
      }
    }
  }
}

PageImage PixPage::View() const {
  return {width_, height_, channels_, static_cast<std::size_t>(width_) * static_cast<std::size_t>(channels_),
          pixels_.data()};
}

}  // namespace pixdoc::ppocr
