// The imaging layer's JPEG 2000 writer done with Grok, for measuring Grok
// against OpenJPEG in the colour route. Linked into the *_grok benchmark
// tools beside pixdoc's libraries: this definition of WriteJpeg2000 takes
// the place of the OpenJPEG one (whose object then stays out of the link;
// were it pulled in, the link would fail on the duplicate, never silently
// pick one).
//
// Same settings as the OpenJPEG writer: one quality layer, rate as the
// fraction of the raw size (ratio 1 / rate, irreversible 9/7 wavelet, colour
// transform for RGB), lossless 5/3 at a rate of 0 or less, 64 x 64
// code-blocks, LRCP order, one tile, the same resolution count. Grok 10 has
// no tile-by-tile writing: it holds the whole page as 32-bit samples, so
// pages above the writer's one-piece limit are refused here.
#include <grok.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/imaging/codec_threads.h"
#include "platform/imaging/jpeg2000_writer.h"

namespace pixdoc::imaging::detail {
namespace {

constexpr std::uint64_t kWholePagePixels = std::uint64_t{32} << 20;

struct GrkObjectDeleter {
  void operator()(grk_object* object) const { grk_object_unref(object); }
};
using GrkObjectPtr = std::unique_ptr<grk_object, GrkObjectDeleter>;

int ResolutionLevels(int width, int height) {
  int levels = 6;
  const int smaller = std::min(width, height);
  while (levels > 1 && (smaller >> (levels - 1)) == 0) --levels;
  return levels;
}

// Grok's thread pool is process-wide and sized when the library starts, so it
// is restarted when the codec thread count changes. Encodes are serialised
// behind the same lock: a restart must not pull the pool from under another.
std::mutex& GrokLock() {
  static std::mutex lock;
  return lock;
}

void StartGrok(int threads) {
  static int running = 0;
  if (running == threads) return;
  if (running != 0) grk_deinitialize();
  grk_initialize(nullptr, static_cast<std::uint32_t>(threads));
  auto ignore = [](const char*, void*) {};
  grk_set_msg_handlers(ignore, nullptr, ignore, nullptr, ignore, nullptr);
  running = threads;
}

bool Encode(PIX* pix, const std::string& path, double rate) {
  const bool colour = pixGetDepth(pix) == 32;
  const auto width = static_cast<std::uint32_t>(pixGetWidth(pix));
  const auto height = static_cast<std::uint32_t>(pixGetHeight(pix));
  if (std::uint64_t{width} * height > kWholePagePixels) return false;
  const std::uint16_t components = colour ? 3 : 1;

  std::lock_guard<std::mutex> hold(GrokLock());
  StartGrok(CodecThreads());

  grk_image_comp parts[3] = {};
  for (auto& part : parts) {
    part.w = width;
    part.h = height;
    part.dx = part.dy = 1;
    part.prec = 8;
    part.sgnd = false;
  }
  grk_image* image = grk_image_new(components, parts, colour ? GRK_CLRSPC_SRGB : GRK_CLRSPC_GRAY);
  if (!image) return false;
  GrkObjectPtr imageHandle(&image->obj);
  image->x0 = image->y0 = 0;
  image->x1 = width;
  image->y1 = height;
  for (std::uint16_t c = 0; c < components; ++c)
    if (!image->comps[c].data) return false;

  const l_uint32* data = pixGetData(pix);
  const l_int32 wpl = pixGetWpl(pix);
  for (std::uint32_t y = 0; y < height; ++y) {
    const l_uint32* line = data + static_cast<size_t>(y) * static_cast<size_t>(wpl);
    if (colour) {
      std::int32_t* r = image->comps[0].data + static_cast<size_t>(y) * image->comps[0].stride;
      std::int32_t* g = image->comps[1].data + static_cast<size_t>(y) * image->comps[1].stride;
      std::int32_t* b = image->comps[2].data + static_cast<size_t>(y) * image->comps[2].stride;
      for (std::uint32_t x = 0; x < width; ++x) {
        r[x] = static_cast<std::int32_t>(line[x] >> 24);
        g[x] = static_cast<std::int32_t>((line[x] >> 16) & 0xff);
        b[x] = static_cast<std::int32_t>((line[x] >> 8) & 0xff);
      }
    } else {
      std::int32_t* k = image->comps[0].data + static_cast<size_t>(y) * image->comps[0].stride;
      for (std::uint32_t x = 0; x < width; ++x)
        k[x] = static_cast<std::int32_t>(GET_DATA_BYTE(line, static_cast<int>(x)));
    }
  }

  grk_cparameters parameters;
  grk_compress_set_default_params(&parameters);
  parameters.cod_format = GRK_FMT_JP2;
  parameters.numlayers = 1;
  parameters.allocationByRateDistoration = true;
  if (rate > 0) {
    parameters.layer_rate[0] = 1.0 / rate;
    parameters.irreversible = true;
  } else {
    parameters.layer_rate[0] = 0;  // no limit: lossless
    parameters.irreversible = false;
  }
  parameters.mct = colour ? 1 : 0;
  parameters.numresolution =
      static_cast<std::uint8_t>(ResolutionLevels(static_cast<int>(width), static_cast<int>(height)));
  parameters.numThreads = static_cast<std::uint32_t>(CodecThreads());

  grk_stream_params stream = {};
  stream.file = path.c_str();
  grk_codec* codec = grk_compress_init(&stream, &parameters, image);
  if (!codec) return false;
  GrkObjectPtr codecHandle(codec);
  return grk_compress(codec, nullptr);
}

}  // namespace

bool WriteJpeg2000(PIX* pix, const std::string& path, double rate) {
  if (!pix) return false;
  PixPtr converted;
  if (pixGetDepth(pix) != 32 && (pixGetDepth(pix) != 8 || pixGetColormap(pix))) {
    converted.reset(pixConvertTo8(pix, 0));
    if (!converted) return false;
    pix = converted.get();
  }
  bool ok = false;
  try {
    ok = Encode(pix, path, rate);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace pixdoc::imaging::detail
