// What the layer holds once a frame is loaded, so that every later operation
// sees only two kinds of bitmap: bilevel (1 bit, 1 = black, no colour map)
// and 32-bit RGB.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/imaging/frame_codecs.h"

namespace pixdoc::imaging::detail {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0;

PixPtr Checked(PIX* pix) {
  if (!pix) throw CodecFailure("conversion failed");
  return PixPtr(pix);
}

// Two colours as a bilevel bitmap keeps them: the darker (by the sum of its
// samples, as Leptonica judges a palette it removes) is the ink, the 1 bits;
// of two equally dark, the second.
TwoColours Ordered(std::uint32_t first, std::uint32_t second) {
  const auto sum = [](std::uint32_t c) { return (c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF); };
  return sum(first) < sum(second) ? TwoColours{.paper = second, .ink = first}
                                  : TwoColours{.paper = first, .ink = second};
}

bool WhiteAndBlack(const TwoColours& colours) {
  return colours.paper == kWhite && colours.ink == kBlack;
}

// The colours of a two-entry palette, as the bilevel bitmap Leptonica makes
// of it keeps them; none for a palette of one entry.
std::optional<TwoColours> PaletteColours(PIXCMAP* cmap) {
  if (pixcmapGetCount(cmap) != 2) return std::nullopt;
  l_int32 r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
  if (pixcmapGetColor(cmap, 0, &r0, &g0, &b0) != 0 ||
      pixcmapGetColor(cmap, 1, &r1, &g1, &b1) != 0) {
    return std::nullopt;
  }
  const auto rgb = [](l_int32 r, l_int32 g, l_int32 b) {
    return static_cast<std::uint32_t>((r << 16) | (g << 8) | b);
  };
  return Ordered(rgb(r0, g0, b0), rgb(r1, g1, b1));
}

// The two colours of a 32-bit picture that holds exactly two; none when it
// holds one or more than two.
std::optional<TwoColours> PictureColours(PIX* rgb) {
  const l_int32 w = pixGetWidth(rgb), h = pixGetHeight(rgb), wpl = pixGetWpl(rgb);
  const l_uint32* data = pixGetData(rgb);
  std::optional<std::uint32_t> first, second;
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
    for (l_int32 x = 0; x < w; ++x) {
      const std::uint32_t colour = line[x] >> 8;
      if (colour == first || colour == second) continue;
      if (!first) {
        first = colour;
      } else if (!second) {
        second = colour;
      } else {
        return std::nullopt;
      }
    }
  }
  if (!second) return std::nullopt;
  return Ordered(*first, *second);
}

// The bilevel bitmap of a two-colour picture: 1 where it shows `ink`.
PixPtr InkBits(PIX* rgb, std::uint32_t ink) {
  const l_int32 w = pixGetWidth(rgb), h = pixGetHeight(rgb), wpl = pixGetWpl(rgb);
  PixPtr bits = Checked(pixCreate(w, h, 1));
  const l_int32 bitsWpl = pixGetWpl(bits.get());
  for (l_int32 y = 0; y < h; ++y) {
    const l_uint32* line = pixGetData(rgb) + static_cast<std::ptrdiff_t>(y) * wpl;
    l_uint32* out = pixGetData(bits.get()) + static_cast<std::ptrdiff_t>(y) * bitsWpl;
    for (l_int32 x = 0; x < w; ++x) {
      if (line[x] >> 8 == ink) SET_DATA_BIT(out, x);
    }
  }
  return bits;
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

PixPtr NormaliseLoaded(PixPtr pix, const FrameParams& params,
                       std::optional<TwoColours>& colours) {
  colours.reset();
  const bool bilevel = params.bitsPerSample == 1 && params.samplesPerPixel == 1;
  if (bilevel && pixGetDepth(pix.get()) == 1) {
    PIXCMAP* cmap = pixGetColormap(pix.get());
    if (!cmap) return pix;
    colours = PaletteColours(cmap);
    if (colours && WhiteAndBlack(*colours)) colours.reset();
    return Checked(pixRemoveColormap(pix.get(), REMOVE_CMAP_TO_BINARY));
  }
  if (bilevel) {
    // A two-colour frame decoded to more bits (a palette PNG, GIF, RGBA
    // readers) goes back to 1 bit: in its own two colours when it has
    // others than white and black, else dark (luminance below 128) as black.
    PixPtr rgb = ToRgb(pix.get());
    if (const std::optional<TwoColours> found = PictureColours(rgb.get());
        found && !WhiteAndBlack(*found)) {
      colours = found;
      return InkBits(rgb.get(), found->ink);
    }
    PixPtr grey = Checked(pixConvertRGBToLuminance(rgb.get()));
    return Checked(pixThresholdToBinary(grey.get(), 128));
  }
  if (pixGetDepth(pix.get()) == 32 && pixGetSpp(pix.get()) == 3) return pix;
  return ToRgb(pix.get());
}

}  // namespace pixdoc::imaging::detail
