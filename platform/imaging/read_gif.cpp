// GIF: every image of the file is a frame. Leptonica reads only the first,
// so all of them are read here with giflib. A frame is its own image (not
// composed over earlier ones); its transparent colour becomes white.
#include <memory>

#include <gif_lib.h>

#include "imaging/frame_codecs.h"

namespace pixdoc::imaging::detail {
namespace {

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

GifPtr OpenGif(const std::string& path) {
  int error = 0;
  GifPtr gif(DGifOpenFileName(path.c_str(), &error));
  if (!gif) throw CodecFailure("not a readable GIF");
  return gif;
}

int ColourBits(const ColorMapObject* map) {
  return map && map->BitsPerPixel > 0 ? map->BitsPerPixel : 8;
}

}  // namespace

void ProbeGif(const std::string& path, int index, FrameParams& params) {
  GifPtr gif = OpenGif(path);
  params.width = params.height = params.bitsPerSample = params.samplesPerPixel = 0;
  params.xResolution = params.yResolution = 0;  // GIF carries no resolution
  int count = 0;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  // Walks the records and skips the coded data: nothing is decompressed.
  do {
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) throw CodecFailure("bad record");
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) throw CodecFailure("bad image descriptor");
      if (count == index) {
        params.width = gif->Image.Width;
        params.height = gif->Image.Height;
        params.bitsPerSample =
            ColourBits(gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap);
        params.samplesPerPixel = 1;
      }
      ++count;
      int codeSize = 0;
      GifByteType* block = nullptr;
      if (DGifGetCode(gif.get(), &codeSize, &block) == GIF_ERROR) throw CodecFailure("bad data");
      while (block) {
        if (DGifGetCodeNext(gif.get(), &block) == GIF_ERROR) throw CodecFailure("bad data");
      }
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) throw CodecFailure("bad ext");
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) throw CodecFailure("bad ext");
      }
    }
  } while (type != TERMINATE_RECORD_TYPE);
  params.frameCount = count;
  if (index >= 0 && index < count && (params.width <= 0 || params.height <= 0))
    throw CodecFailure("empty frame");
}

PixPtr DecodeGif(const std::string& path, int index) {
  GifPtr gif = OpenGif(path);
  if (DGifSlurp(gif.get()) == GIF_ERROR) throw CodecFailure("decode failed");
  if (index < 0 || index >= gif->ImageCount) throw CodecFailure("no such frame");
  const SavedImage& image = gif->SavedImages[index];
  const int w = image.ImageDesc.Width;
  const int h = image.ImageDesc.Height;
  const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
  if (w <= 0 || h <= 0 || !map || !image.RasterBits) throw CodecFailure("empty frame");
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif.get(), index, &gcb);

  PixPtr pix(pixCreate(w, h, 8));
  if (!pix) throw CodecFailure("no memory");
  PIXCMAP* cmap = pixcmapCreate(8);
  for (int i = 0; i < 256; ++i) {
    if (i == gcb.TransparentColor || i >= map->ColorCount) {
      pixcmapAddColor(cmap, 255, 255, 255);
    } else {
      const GifColorType& c = map->Colors[i];
      pixcmapAddColor(cmap, c.Red, c.Green, c.Blue);
    }
  }
  pixSetColormap(pix.get(), cmap);
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  for (int y = 0; y < h; ++y) {
    const GifByteType* src = image.RasterBits + static_cast<size_t>(y) * w;
    l_uint32* line = data + static_cast<size_t>(y) * wpl;
    for (int x = 0; x < w; ++x) SET_DATA_BYTE(line, x, src[x]);
  }
  return pix;
}

}  // namespace pixdoc::imaging::detail
