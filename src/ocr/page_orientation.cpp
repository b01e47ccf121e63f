#include "ocr/page_orientation.h"

#include "ocrengine/engine_error.h"
#include "util/error.h"

namespace pixdoc::ocr {
namespace {

// The least orientation confidence that turns a page. See UprightTurnOf.
constexpr double kMinTurnConfidence = 5.0;

}  // namespace

int UprightTurnOf(const ocrengine::OrientationReading& reading) {
  if (!reading.judged || reading.uprightTurn == 0) return 0;
  if (reading.confidence < kMinTurnConfidence) return 0;
  return reading.uprightTurn;
}

int PageUprightTurn(PIX* page) {
  try {
    return UprightTurnOf(ocrengine::ReadOrientation(page));
  } catch (const ocrengine::EngineError& error) {
    if (error.Kind() == ocrengine::EngineErrorKind::NotInstalled) {
      throw Error("ocr识别插件没有安装!");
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
