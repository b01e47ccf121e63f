// write_layers PAGE DPI PREFIX: writes PREFIX-mask.pbm (the ink at full
// size), PREFIX-bg.ppm (the paper, reduced) and PREFIX-fg.ppm (the ink
// colours, reduced; none when the ink is uniform), and prints
// "layered bgReduction fgReduction r g b hasColourImage pictureShare", or
// "picture pictureShare" for a page that stays whole.
#include <cstdio>
#include <cstdlib>

#include "image/mixed_raster_layers.h"
#include "imaging/image_view.h"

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
  if (layers.mask) pixWrite((prefix + "-mask.pbm").c_str(), layers.mask.get(), IFF_PNM);
  if (layers.foreground) {
    pixdoc::imaging::PixPtr fg(pixConvertTo32(layers.foreground.get()));
    pixWrite((prefix + "-fg.ppm").c_str(), fg.get(), IFF_PNM);
  }
  std::printf("layered %d %d %d %d %d %d %.3f\n", layers.backgroundReduction,
              layers.foregroundReduction, layers.ink.r, layers.ink.g, layers.ink.b,
              layers.foreground ? 1 : 0, layers.pictureShare);
  return 0;
}
