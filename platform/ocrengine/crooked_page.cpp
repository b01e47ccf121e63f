#include "platform/ocrengine/crooked_page.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/ocrengine/engine_error.h"

namespace pixdoc::ocrengine {
namespace {

// Leptonica's bound for a measured skew: below this confidence the angle
// is no angle of the page.
constexpr float kMinConfidence = 3.0F;
// The skew from which a page is read straightened (degrees). The
// recogniser's layout analysis finds the lines of a crooked page, but it
// cuts the columns of a page a few degrees crooked into fragments and runs
// lines of neighbouring columns into each other: of an article page in two
// columns (tests/data/real_scans/feyn.tif, itself 0.95 degrees crooked)
// turned by 2, 4 and 5 degrees more, the text layer held 0.88, 0.71 and
// 0.56 of the words of the tesseract command's reading of the page as it
// is (mupdf's text), and the tesseract command itself read 0.44, 0.22 and
// 0.56 of them. Read straightened, it gives back 0.96 to 0.975 at every
// angle from 2 to 6 degrees either way (bench/ocr/skewed_pages.sh). Below
// about 1.5 degrees the page read as it is reads as well or better: the
// straightened copy is resampled, and feyn read straightened at its own
// 0.95 degrees lost 1.5 % of its words in pdftotext (98.1 to 96.6),
// eurotext at 0.8 degrees 4.5 %; feyn at 1.25 degrees read 97.5 as it is
// and 96.4 straightened, at 1.55 degrees 97.0 and 96.7, at 2.05 degrees
// 83.9 and 96.7; a magazine page at 1.3 and 1.6 degrees (8087_054.3B)
// 95.7 / 96.3 as it is and 97.0 / 97.5 straightened.
constexpr double kMinStraightenedSkew = 1.5;
// Share of a line's height below the baseline, as the text layer lays a
// level line (its box runs from the ascenders to the descenders).
constexpr double kDescentShare = 0.2;

constexpr double kPi = 3.14159265358979323846;

// `page` as pixels that turn smoothly: a palette page as the colours or
// greys it stands for, any other page but a colour one as 8-bit grey. A
// black-and-white page is turned in grey, whose edges the recogniser
// thresholds itself: turned in black and white (Leptonica's shear) a page
// of bench/ocr/skewed_pages.sh read up to 0.8 % fewer words.
imaging::PixPtr TurnablePixels(PIX* page) {
  imaging::PixPtr pixels(pixGetColormap(page) != nullptr
                             ? pixRemoveColormap(page, REMOVE_CMAP_BASED_ON_SRC)
                             : pixClone(page));
  if (!pixels) return nullptr;
  const l_int32 depth = pixGetDepth(pixels.get());
  if (depth == 8 || depth == 32) return pixels;
  return imaging::PixPtr(pixConvertTo8(pixels.get(), 0));
}

// The page in black and white for measuring: a grey or colour page is
// thresholded against its local background, so that light or coloured
// print counts as ink.
imaging::PixPtr MeasuringCopy(PIX* page) {
  if (pixGetDepth(page) == 1) return imaging::PixPtr(pixClone(page));
  imaging::PixPtr grey(pixConvertTo8(page, 0));
  if (!grey) return nullptr;
  return imaging::PixPtr(pixConvertTo1Adaptive(grey.get()));
}

struct Box {
  double left = 0, top = 0, right = 0, bottom = 0;
};

}  // namespace

double PageSkew(PIX* page) {
  if (page == nullptr) return 0;
  const imaging::PixPtr binary = MeasuringCopy(page);
  if (!binary) return 0;
  l_float32 degrees = 0;
  l_float32 confidence = 0;
  if (pixFindSkew(binary.get(), &degrees, &confidence) != 0) return 0;
  if (confidence < kMinConfidence) return 0;
  return degrees;
}

bool ReadStraightened(double degrees) { return std::abs(degrees) >= kMinStraightenedSkew; }

StraightenedPage::StraightenedPage(PIX* page, double degrees)
    : radians_(degrees * kPi / 180.0),
      pageWidth_(pixGetWidth(page)),
      pageHeight_(pixGetHeight(page)) {
  imaging::PixPtr pixels = TurnablePixels(page);
  if (!pixels) {
    throw EngineError(EngineErrorKind::RecognitionFailed, "the page could not be straightened");
  }
  // The margin that keeps the corners: turned, the page spans
  // w cos + h sin across and w sin + h cos down.
  const double c = std::cos(radians_), s = std::abs(std::sin(radians_));
  padX_ = static_cast<int>(std::ceil((pageWidth_ * c + pageHeight_ * s - pageWidth_) / 2)) + 1;
  padY_ = static_cast<int>(std::ceil((pageWidth_ * s + pageHeight_ * c - pageHeight_) / 2)) + 1;
  padX_ = std::max(padX_, 1);
  padY_ = std::max(padY_, 1);
  l_uint32 white = 0;
  pixGetBlackOrWhiteVal(pixels.get(), L_GET_WHITE_VAL, &white);
  const imaging::PixPtr framed(
      pixAddBorderGeneral(pixels.get(), padX_, padX_, padY_, padY_, white));
  if (!framed) {
    throw EngineError(EngineErrorKind::RecognitionFailed, "the page could not be straightened");
  }
  pixels.reset();  // at most the page and two copies in memory at once
  // Leptonica turns about the middle pixel, (w / 2, h / 2) in whole pixels.
  centreX_ = pixGetWidth(framed.get()) / 2;
  centreY_ = pixGetHeight(framed.get()) / 2;
  copy_.reset(pixRotate(framed.get(), static_cast<l_float32>(radians_), L_ROTATE_AREA_MAP,
                        L_BRING_IN_WHITE, 0, 0));
  if (!copy_) {
    throw EngineError(EngineErrorKind::RecognitionFailed, "the page could not be straightened");
  }
  pixCopyResolution(copy_.get(), page);
}

void StraightenedPage::ToPage(double x, double y, double& pageX, double& pageY) const {
  // The copy holds the framed page turned clockwise (y down) by the angle
  // about its centre; turning back is the transposed rotation.
  const double c = std::cos(radians_), s = std::sin(radians_);
  const double dx = x - centreX_, dy = y - centreY_;
  pageX = centreX_ + dx * c + dy * s - padX_;
  pageY = centreY_ - dx * s + dy * c - padY_;
}

void StraightenedPage::MapToPage(OcrLayout& layout) const {
  // The box on the page around the corners of a box of the copy.
  auto onPage = [&](const WordRect& r) {
    Box box{1e18, 1e18, -1e18, -1e18};
    for (const double x : {static_cast<double>(r.left), static_cast<double>(r.right)}) {
      for (const double y : {static_cast<double>(r.top), static_cast<double>(r.bottom)}) {
        double px = 0, py = 0;
        ToPage(x, y, px, py);
        box.left = std::min(box.left, px);
        box.top = std::min(box.top, py);
        box.right = std::max(box.right, px);
        box.bottom = std::max(box.bottom, py);
      }
    }
    WordRect rect;
    rect.left = std::clamp(static_cast<int>(std::floor(box.left)), 0, pageWidth_);
    rect.top = std::clamp(static_cast<int>(std::floor(box.top)), 0, pageHeight_);
    rect.right = std::clamp(static_cast<int>(std::ceil(box.right)), rect.left, pageWidth_);
    rect.bottom = std::clamp(static_cast<int>(std::ceil(box.bottom)), rect.top, pageHeight_);
    return rect;
  };

  // The level baseline of each horizontal line of the copy, as the text
  // layer lays a level line: a fifth of the line's height above its bottom.
  std::vector<double> lineBase;
  {
    std::vector<int> tops, bottoms;
    for (const OcrWord& word : layout.words) {
      if (word.regionId < 0) continue;
      const auto id = static_cast<std::size_t>(word.regionId);
      if (tops.size() <= id) {
        tops.resize(id + 1, INT_MAX);
        bottoms.resize(id + 1, INT_MIN);
      }
      tops[id] = std::min(tops[id], word.rect.top);
      bottoms[id] = std::max(bottoms[id], word.rect.bottom);
    }
    lineBase.resize(tops.size());
    for (std::size_t i = 0; i < tops.size(); ++i) {
      lineBase[i] = bottoms[i] - kDescentShare * (static_cast<double>(bottoms[i]) - tops[i]);
    }
  }

  for (OcrWord& word : layout.words) {
    const WordRect copyRect = word.rect;
    word.rect = onPage(copyRect);
    if (word.vertical || word.regionId < 0) {
      word.sloped = false;
      word.baseline = 0;
      word.slope = 0;
      continue;
    }
    // Two points of the line's baseline in the copy, carried onto the page.
    double base = lineBase[static_cast<std::size_t>(word.regionId)];
    double slope = 0;
    if (word.sloped) {
      base = word.baseline;
      slope = word.slope;
    }
    const double x0 = copyRect.left;
    const double x1 = x0 + std::max(copyRect.right - copyRect.left, 1);
    double px0 = 0, py0 = 0, px1 = 0, py1 = 0;
    ToPage(x0, base, px0, py0);
    ToPage(x1, base + slope * (x1 - x0), px1, py1);
    if (!(std::abs(px1 - px0) > 0)) continue;
    word.sloped = true;
    word.slope = (py1 - py0) / (px1 - px0);
    word.baseline = py0 + word.slope * (word.rect.left - px0);
  }
  for (WordRect& block : layout.verticalBlocks) block = onPage(block);

  // The boxes around turned words reach a little past their glyphs: a word
  // still ends where the next one of its line starts at the latest.
  for (std::size_t i = 0; i + 1 < layout.words.size(); ++i) {
    OcrWord& word = layout.words[i];
    const OcrWord& next = layout.words[i + 1];
    if (word.vertical || next.vertical || next.regionId != word.regionId) continue;
    if (next.rect.left > word.rect.left && word.rect.right > next.rect.left) {
      word.rect.right = next.rect.left;
    }
  }
}

}  // namespace pixdoc::ocrengine
