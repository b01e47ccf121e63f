#include "src/image/page_deskew.h"

#include <leptonica/allheaders.h>

#include <cmath>
#include <cstdio>

#include "platform/imaging/pix_ptr.h"
#include "src/util/error.h"

namespace pixdoc {
namespace {

// Leptonica's own bounds for straightening: below this confidence the
// measured angle is no angle of the page, and below this angle the turn
// changes nothing that a reader sees.
constexpr float kMinConfidence = 3.0F;
constexpr float kMinDegrees = 0.1F;

// The page in black and white for measuring: a grey or colour page is
// thresholded against its local background, so that light or coloured
// print counts as ink.
imaging::PixPtr MeasuringCopy(PIX* page) {
  if (pixGetDepth(page) == 1) return imaging::PixPtr(pixClone(page));
  imaging::PixPtr grey(pixConvertTo8(page, 0));
  if (!grey) return nullptr;
  return imaging::PixPtr(pixConvertTo1Adaptive(grey.get()));
}

}  // namespace

double DeskewPage(imaging::ImageView& view) {
  PIX* page = view.Bitmap();
  if (page == nullptr) return 0;
  const imaging::PixPtr binary = MeasuringCopy(page);
  if (!binary) throw Error("图像转换失败!");
  l_float32 degrees = 0;
  l_float32 confidence = 0;
  if (pixFindSkew(binary.get(), &degrees, &confidence) != 0) return 0;
  if (confidence < kMinConfidence || std::abs(degrees) < kMinDegrees) return 0;
  const l_float32 radians = degrees * static_cast<l_float32>(M_PI / 180.0);
  const l_int32 type = pixGetDepth(page) == 1 ? L_ROTATE_SHEAR : L_ROTATE_AREA_MAP;
  imaging::PixPtr turned(pixRotate(page, radians, type, L_BRING_IN_WHITE, 0, 0));
  if (!turned || !view.CopyBitmap(turned.get())) throw Error("图像转换失败!");
  return degrees;
}

std::string DeskewText(const std::vector<double>& pageAngles) {
  std::string text = " 纠偏:";
  for (std::size_t i = 0; i < pageAngles.size(); ++i) {
    if (i > 0) text += ',';
    char number[32];
    std::snprintf(number, sizeof number, "%.2f", pageAngles[i]);
    text += number;
  }
  return text;
}

}  // namespace pixdoc
