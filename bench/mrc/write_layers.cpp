// write_layers PAGE DPI PREFIX: writes PREFIX-mask.pbm (the ink at full
// size), PREFIX-bg.ppm (the paper, reduced) and PREFIX-fg.ppm (the ink
// colours at the ink layer's reduction: each group's colour image or colour
// where its mask has most pixels), and prints "layered bgReduction
// fgReduction inkGroups pictureShare", or "picture pictureShare" for a page
// that stays whole. DjVu carries one mask and one colour image, so the
// groups are merged for it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/imaging/image_view.h"
#include "src/image/mixed_raster_layers.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write_layers PAGE DPI PREFIX\n");
    return 2;
  }
  pixdoc::imaging::ImageView view;
  if (!view.Load(argv[1])) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 1;
  }
  view.ConvertTo24Bit();
  pixdoc::imaging::PixPtr page(pixConvertTo32(view.Bitmap()));
  const pixdoc::MixedRasterLayers layers = pixdoc::SeparateLayers(page.get(), std::atoi(argv[2]));
  if (!layers.layered) {
    std::printf("picture %.3f\n", layers.pictureShare);
    return 0;
  }
  const std::string prefix = argv[3];
  pixdoc::imaging::PixPtr bg(pixConvertTo32(layers.background.get()));
  pixWrite((prefix + "-bg.ppm").c_str(), bg.get(), IFF_PNM);
  const int f = layers.foregroundReduction;
  if (layers.mask) {
    pixWrite((prefix + "-mask.pbm").c_str(), layers.mask.get(), IFF_PNM);
    const int w = (pixGetWidth(page.get()) + f - 1) / f, h = (pixGetHeight(page.get()) + f - 1) / f;
    pixdoc::imaging::PixPtr fg(pixCreate(w, h, 32));
    std::vector<pixdoc::imaging::PixPtr> colours;
    for (const pixdoc::InkLayer& group : layers.inks) {
      colours.emplace_back(group.colours ? pixConvertTo32(group.colours.get()) : nullptr);
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        size_t best = 0;
        l_int32 most = -1;
        for (size_t k = 0; k < layers.inks.size(); ++k) {
          BOX* cell = boxCreate(x * f, y * f, f, f);
          l_int32 count = 0;
          pixCountPixelsInRect(layers.inks[k].mask.get(), cell, &count, nullptr);
          boxDestroy(&cell);
          if (count > most) most = count, best = k;
        }
        const pixdoc::InkLayer& group = layers.inks[best];
        l_uint32 value = 0;
        if (colours[best]) {
          pixGetPixel(colours[best].get(), x, y, &value);
        } else {
          composeRGBPixel(group.ink.r, group.ink.g, group.ink.b, &value);
        }
        pixSetPixel(fg.get(), x, y, value);
      }
    }
    pixWrite((prefix + "-fg.ppm").c_str(), fg.get(), IFF_PNM);
  }
  std::printf("layered %d %d %zu %.3f\n", layers.backgroundReduction, f, layers.inks.size(),
              layers.pictureShare);
  return 0;
}
