// The text that describes a frame's colour layout in the image log.
#pragma once

#include <string>
#include <string_view>

#include "platform/imaging/frame_params.h"

namespace pixdoc {

// "黑白二值", "位深度4", "8位/灰度", "24位真彩色", "32位真彩色" or "未知",
// from the bits per sample and samples per pixel.
std::string ColourDescription(const imaging::FrameParams& params);

// Whether `text` is one of the texts ColourDescription gives.
bool IsColourDescription(std::string_view text);

}  // namespace pixdoc
