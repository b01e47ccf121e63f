// A quick classification of TIFF files, by which the OCR runner chooses the
// image modes the helper tries, in order.
#pragma once

#include <string>

namespace pixdoc::ocr {

// 1 for a bilevel TIFF, 2 for an 8-bit RGB TIFF, 0 for anything else or a
// missing file. Raises "图像信息获取失败!" + path when the probe fails.
[[nodiscard]] int TiffClass(const std::string& path);

}  // namespace pixdoc::ocr
