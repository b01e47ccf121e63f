/*
 * Maps a frame's samples per pixel and bits per sample to one of six fixed log texts, and tests a
 * text against that same set, so the two lists must stay in step.
 */
#include "src/image/colour_description.h"

namespace pixdoc {

std::string ColourDescription(const imaging::FrameParams& params) {
  const int bits = params.bitsPerSample;
  switch (params.samplesPerPixel) {
    case 1:
      if (bits == 1) return "黑白二值";
      if (bits == 4) return "位深度4";
      if (bits == 8) return "8位/灰度";
      break;
    case 3:
      if (bits == 8) return "24位真彩色";
      break;
    case 4:
      if (bits == 8) return "32位真彩色";
      break;
    default:
      break;
  }
  // Any other combination, for example 3 samples of 16 bits, falls through to this text.
  return "未知";
}

bool IsColourDescription(std::string_view text) {
  for (const std::string_view known :
       {"黑白二值", "位深度4", "8位/灰度", "24位真彩色", "32位真彩色", "未知"}) {
    if (text == known) return true;
  }
  return false;
}

}  // namespace pixdoc
