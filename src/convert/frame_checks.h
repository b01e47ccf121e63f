// Checked reading of an image frame's parameters, the colour text of the
// image log, the quick TIFF classification for the OCR helper, and fitting a
// picture into a box.
#pragma once

#include <string>

#include "imaging/frame_params.h"
#include "imaging/param_reader.h"

namespace pixdoc {

// Leaves `reader` holding the parameters of frame `index` of `path` (and,
// for a JPEG, the decoded frame). Never returns false; raises pixdoc::Error,
// checks in this order: "文件不存在!" + path, "序号不能为负数!" + index,
// "图像信息获取失败!" + path, "未知的图像类型!" + path, (JPEG only)
// "图像加载失败!" + path, "不是合法的图像文件!" + path,
// "序号不能超过!" + (frame count - 1).
bool ReadFrameParams(imaging::ParamReader& reader, const std::string& path, int index);

// "黑白二值", "位深度4", "8位/灰度", "24位真彩色", "32位真彩色" or "未知".
std::string ColourDescription(const imaging::FrameParams& params);

// 1 for a bilevel TIFF, 2 for an 8-bit RGB TIFF, 0 for anything else or a
// missing file. Raises "图像信息获取失败!" + path when the probe fails.
int TiffClass(const std::string& path);

// Fits width x height into newWidth x newHeight keeping the aspect ratio and
// returns the factor; newWidth/newHeight receive the fitted size (rounded,
// halves to even). Raises "宽度不能为0或负数!", "高度不能为0或负数!",
// "新宽度不能为0或负数!", "新高度不能为0或负数!", "新宽度不能为0!",
// "新高度不能为0!".
double FitScale(int width, int height, int& newWidth, int& newHeight);

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
long long RoundHalfEven(double value);

}  // namespace pixdoc
