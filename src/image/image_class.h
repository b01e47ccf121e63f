// The image class of a frame: black-and-white or colour. There is no grey
// class; every colour frame is converted to 24-bit RGB.
#pragma once

namespace pixdoc {

constexpr bool IsBlackWhite(int bitsPerSample, int samplesPerPixel) {
  return bitsPerSample == 1 && samplesPerPixel == 1;
}

}  // namespace pixdoc
