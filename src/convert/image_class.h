// The image class of a frame: black-and-white or colour. There is no grey
// class; every colour frame is converted to 24-bit RGB.
#pragma once

namespace pixdoc {

enum class ImageClass { BlackWhite, Colour };

constexpr bool IsBlackWhite(int bitsPerSample, int samplesPerPixel) {
  return bitsPerSample == 1 && samplesPerPixel == 1;
}

constexpr ImageClass ClassOf(int bitsPerSample, int samplesPerPixel) {
  return IsBlackWhite(bitsPerSample, samplesPerPixel) ? ImageClass::BlackWhite
                                                      : ImageClass::Colour;
}

}  // namespace pixdoc
