// A Leptonica image as the accurate recogniser takes it: its own copy of the
// pixels, 8-bit grey for bilevel, grey and grey-palette images, RGB for
// colour ones.
#pragma once

#include <leptonica/allheaders.h>

#include <vector>

#include "platform/ppocr/ppocr_engine.h"

namespace pixdoc::ppocr {

class PixPage {
 public:
  // Throws PpocrError(UnusablePage) when Leptonica cannot convert `pix`.
  explicit PixPage(PIX* pix);

  // Valid while this object lives.
  [[nodiscard]] PageImage View() const;

 private:
  int width_ = 0;
  int height_ = 0;
  int channels_ = 1;
  std::vector<unsigned char> pixels_;
};

}  // namespace pixdoc::ppocr
