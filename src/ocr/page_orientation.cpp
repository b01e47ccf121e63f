#include "src/ocr/page_orientation.h"

#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/tiff_page.h"
#include "src/util/error.h"

namespace pixdoc::ocr {
namespace {

// A page is read twice at most. The quick reading (the page at half its
// resolution, 5 character shapes at least, 25 at most) settles every page it
// finds upright, or finds too little text on: most pages, at 5 to 8 % of
// their recognition (a reading of 15 shapes took 9 % for English and 16 to
// 20 % for Chinese). A page it finds turned is read again in full (the page
// as it is, 50 shapes), and turned only when the full reading agrees and is
// sure of it: a quick reading that is wrong costs a full reading, or leaves
// a turned page as it is, but never turns a page wrongly.
//
// Measured on A4 pages (36 lines) and on five-line pages at 300 dpi in all
// seven languages, each turned by 0, 90, 180 and 270 degrees (56 pages):
// both readings named the right turn on every page (the quick one with 5,
// 10 and 15 shapes alike). The full reading's confidence on them was 16
// to 55 on A4 pages and 6.7 to 35 on five-line pages (lowest: Traditional
// Chinese, then Simplified Chinese at 9). Pages with no right turn: a blank
// page, speckle noise, a ruled grid, a line of five words and a single word
// gave no reading at all (too few shapes); two photographs gave readings
// of 0.01 and 0.13; landscape pages of English and Chinese text were read
// upright by both readings. The least confidence that turns a page, 4, lies
// well between 0.13 and 6.7.
constexpr ocrengine::OrientationEffort kQuickReading{.halfScale = true, .characters = 5};
constexpr ocrengine::OrientationEffort kFullReading{.halfScale = false, .characters = 50};
constexpr double kMinTurnConfidence = 4.0;

}  // namespace

int UprightTurnOf(const ocrengine::OrientationReading& reading) {
  if (!reading.judged || reading.uprightTurn == 0) return 0;
  if (reading.confidence < kMinTurnConfidence) return 0;
  return reading.uprightTurn;
}

int PageUprightTurn(PIX* page) {
  // A page beyond what the engine takes (its coordinates are 16-bit, and
  // its copies of the page would be unbounded) is left as it is.
  if (page == nullptr) return 0;
  const long long width = pixGetWidth(page), height = pixGetHeight(page);
  if (width > ocrengine::kMaxPageSide || height > ocrengine::kMaxPageSide ||
      width * height > ocrengine::kMaxPagePixels) {
    return 0;
  }
  try {
    const ocrengine::OrientationReading quick = ocrengine::ReadOrientation(page, kQuickReading);
    if (!quick.judged || quick.uprightTurn == 0) return 0;
    const ocrengine::OrientationReading full = ocrengine::ReadOrientation(page, kFullReading);
    if (full.uprightTurn != quick.uprightTurn) return 0;
    return UprightTurnOf(full);
  } catch (const ocrengine::EngineError& error) {
    if (error.Kind() == ocrengine::EngineErrorKind::NotInstalled) {
      throw Error("ocr识别插件没有安装!", ErrorKind::OcrNotInstalled);
    }
    // A page the engine cannot judge is left as it is: a false turn is
    // worse than none.
    return 0;
  }
}

imaging::PixPtr TurnedPage(PIX* page, int turn) {
  const int quads = ((turn % 360) + 360) % 360 / 90;
  imaging::PixPtr turned(quads == 0 ? pixCopy(nullptr, page) : pixRotateOrth(page, quads));
  if (!turned) throw Error("图像旋转失败!");
  return turned;
}

}  // namespace pixdoc::ocr
