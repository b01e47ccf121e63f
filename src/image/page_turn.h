// Pages shown upright: whether a conversion turns its pages, the turn of
// one page, and how the upright view of a turned page lies on the page as
// it is stored.
#pragma once

#include <array>

#include "platform/imaging/image_view.h"
#include "src/image/page_text_layer.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc {

// Whether the conversion looks for the orientation of its pages: always
// with PageTurning::Always, never with Never, and with TwoLayerOnly (the
// default) in runs that add the text layer.
[[nodiscard]] bool TurnsPages(const ConversionSettings& settings);

// The clockwise turn (0, 90, 180 or 270) that shows the normalised frame in
// `view` upright, 0 when the conversion does not turn pages or the page's
// orientation is uncertain. A page whose words come from the layout document
// beside the source keeps its orientation: the document's words lie on the
// image as it is. The recognition of the page as stored, when one was
// begun, may settle it upright (ocr::PageUprightTurn). In a two-layer run
// the turn is only proposed: the text layer keeps it when the page's words
// confirm it (AddPageTextLayer). The orientation is read on `asScanned`
// when given: the page before it was straightened, so that straightening
// never changes the turn. Raises "ocr识别插件没有安装!" when the
// orientation model is missing, and what the stored page's recognition
// raises.
[[nodiscard]] int FindPageTurn(const ConversionSettings& settings, imaging::ImageView& view,
                               const std::string& sourcePath,
                               StoredPageReading* storedReading = nullptr,
                               PIX* asScanned = nullptr);

// The matrix [a b c d e f] that takes the coordinates of the upright view of
// a page turned clockwise by `turn` to those of the page as stored, whose
// MediaBox is `width` x `height` points.
[[nodiscard]] std::array<double, 6> UprightViewMatrix(int turn, double width, double height);

}  // namespace pixdoc
