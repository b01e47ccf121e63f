// Reading a page scanned a few degrees crooked: the recogniser reads a
// straightened copy of it, and its words are put back where they stand on
// the page as it is.
#pragma once

#include <leptonica/allheaders.h>

#include "platform/imaging/pix_ptr.h"
#include "platform/ocrengine/ocr_layout.h"

namespace pixdoc::ocrengine {

// The skew of the lines of `page` in degrees, as Leptonica measures it
// (the turn, clockwise positive, that straightens them); 0 when it finds
// no lines to measure by or is unsure of them.
[[nodiscard]] double PageSkew(PIX* page);

// A copy of a page turned straight, with what it takes to carry a point of
// the copy back onto the page.
class StraightenedPage {
 public:
  // `page` turned by `degrees` (clockwise positive), within a margin large
  // enough that no corner of it is cut off; the copy keeps the page's
  // resolution. The copy is grey or colour: a palette page is turned as the
  // colours it stands for, a black-and-white one in grey.
  // Throws EngineError(RecognitionFailed) when the copy cannot be made.
  StraightenedPage(PIX* page, double degrees);

  [[nodiscard]] PIX* Page() const { return copy_.get(); }

  // Where the point (x, y) of the copy stands on the page.
  void ToPage(double x, double y, double& pageX, double& pageY) const;

  // `layout`, read from the copy, in pixels of the page: each word's box
  // is the box around its corners on the page (within the page), and every
  // word of a horizontal line is laid along the page's slope on the
  // baseline its line had in the copy.
  void MapToPage(OcrLayout& layout) const;

 private:
  imaging::PixPtr copy_;
  double radians_ = 0;
  int padX_ = 0;      // margin added left and right before turning
  int padY_ = 0;      // margin added above and below
  int pageWidth_ = 0;
  int pageHeight_ = 0;
  double centreX_ = 0;  // the centre the copy was turned about, in its pixels
  double centreY_ = 0;
};

// Whether a page whose lines measure `degrees` crooked is read straightened:
// from kMinStraightenedSkew on, up to what the measurement sweeps.
[[nodiscard]] bool ReadStraightened(double degrees);

}  // namespace pixdoc::ocrengine
