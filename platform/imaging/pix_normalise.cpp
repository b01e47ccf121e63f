// What the layer holds once a frame is loaded, so that every later operation
// sees only two kinds of bitmap: bilevel (1 bit, 1 = black, no colour map)
// and 32-bit RGB.
#include "platform/imaging/frame_codecs.h"

namespace pixdoc::imaging::detail {
namespace {

PixPtr Checked(PIX* pix) {
  if (!pix) throw CodecFailure("conversion failed");
  return PixPtr(pix);
}

}  // namespace

PixPtr ToRgb(PIX* pix) {
  PixPtr owned;
  if (pixGetDepth(pix) == 16) {
    owned = Checked(pixConvert16To8(pix, L_MS_BYTE));
    pix = owned.get();
  }
  PixPtr rgb;
  if (pixGetDepth(pix) == 32 && pixGetSpp(pix) == 4) {
    rgb = Checked(pixAlphaBlendUniform(pix, 0xffffff00));
  } else if (pixGetDepth(pix) == 32) {
    rgb = Checked(pixCopy(nullptr, pix));
  } else {
    rgb = Checked(pixConvertTo32(pix));
  }
  pixSetSpp(rgb.get(), 3);
  return rgb;
}

PixPtr NormaliseLoaded(PixPtr pix, const FrameParams& params) {
  const bool bilevel = params.bitsPerSample == 1 && params.samplesPerPixel == 1;
  if (bilevel && pixGetDepth(pix.get()) == 1) {
    if (pixGetColormap(pix.get()))
      return Checked(pixRemoveColormap(pix.get(), REMOVE_CMAP_TO_BINARY));
    return pix;
  }
  if (bilevel) {
    // A two-colour frame decoded to more bits (GIF, RGBA readers) goes back to 1 bit.
    PixPtr rgb = ToRgb(pix.get());
    PixPtr grey = Checked(pixConvertRGBToLuminance(rgb.get()));
    return Checked(pixThresholdToBinary(grey.get(), 128));
  }
  if (pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 3) return pix;
  return ToRgb(pix.get());
}

}  // namespace pixdoc::imaging::detail
