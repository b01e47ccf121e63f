/*
 * Encodes a whole page as a JP2 file through Grok, holding one sample per 32-bit integer. A
 * process-wide mutex serialises the encodes and guards the library start. StartGrok repeats that
 * start only when CodecThreads() reports a count other than the one Grok runs with. An encode
 * copies the 8-bit grey or RGB samples into a new Grok image, sets one quality layer from the rate
 * and the caller's resolution count, and compresses straight to the file. Grok objects are
 * released through grk_object_unref when their handles leave scope.
 */
#include "imaging/jpeg2000_grok.h"

#include <grok.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "imaging/codec_threads.h"

namespace pixdoc::imaging::detail {
namespace {

struct GrkObjectDeleter {
  void operator()(grk_object* object) const { grk_object_unref(object); }
};
using GrkObjectPtr = std::unique_ptr<grk_object, GrkObjectDeleter>;

// Grok's thread pool is process-wide and sized when the library starts, so it
// is restarted when the codec thread count changes. Encodes are serialised
// behind the same lock: a restart must not pull the pool from under another.
std::mutex& GrokLock() {
  static std::mutex lock;
  return lock;
}

void StartGrok(int threads) {
  // This is the thread count Grok was started with, 0 until the first start. It is read and
  // written only while the caller holds GrokLock.
  static int running = 0;
  if (running == threads) return;
  if (running != 0) grk_deinitialize();
  grk_initialize(nullptr, static_cast<std::uint32_t>(threads));
  // Messages are dropped, so failures show only through return values.
  auto ignore = [](const char*, void*) {};
  grk_set_msg_handlers(ignore, nullptr, ignore, nullptr, ignore, nullptr);
  running = threads;
}

}  // namespace

bool EncodeWholeWithGrok(PIX* pix, int resolutions, double rate, const std::string& path) {
  const bool colour = pixGetDepth(pix) == 32;
  const auto width = static_cast<std::uint32_t>(pixGetWidth(pix));
  const auto height = static_cast<std::uint32_t>(pixGetHeight(pix));
  const std::uint16_t components = colour ? 3 : 1;

  // The lock is held to the end, so the start, the sample copy and the compress run without
  // another encode in between.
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
  grk_image* raw = grk_image_new(components, parts, colour ? GRK_CLRSPC_SRGB : GRK_CLRSPC_GRAY);
  if (!raw) return false;
  // From here every early return releases the image.
  GrkObjectPtr imageHandle(&raw->obj);
  raw->x0 = raw->y0 = 0;
  raw->x1 = width;
  raw->y1 = height;
  // A component without a sample buffer cannot be filled, so the encode fails.
  for (std::uint16_t c = 0; c < components; ++c)
    if (!raw->comps[c].data) return false;

  const l_uint32* data = pixGetData(pix);
  const l_int32 wpl = pixGetWpl(pix);
  for (std::uint32_t y = 0; y < height; ++y) {
    const l_uint32* line = data + static_cast<size_t>(y) * static_cast<size_t>(wpl);
    if (colour) {
      std::int32_t* r = raw->comps[0].data + static_cast<size_t>(y) * raw->comps[0].stride;
      std::int32_t* g = raw->comps[1].data + static_cast<size_t>(y) * raw->comps[1].stride;
      std::int32_t* b = raw->comps[2].data + static_cast<size_t>(y) * raw->comps[2].stride;
      for (std::uint32_t x = 0; x < width; ++x) {
        // Leptonica's word is 0xRRGGBBxx, so 0x3366CC00 gives red 0x33, green 0x66 and blue 0xCC.
        r[x] = static_cast<std::int32_t>(line[x] >> 24);
        g[x] = static_cast<std::int32_t>((line[x] >> 16) & 0xff);
        b[x] = static_cast<std::int32_t>((line[x] >> 8) & 0xff);
      }
    } else {
      std::int32_t* k = raw->comps[0].data + static_cast<size_t>(y) * raw->comps[0].stride;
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
    // The ratio is the inverse of the rate: a rate of 0.015 gives about 66.7 to 1.
    parameters.layer_rate[0] = 1.0 / rate;
    parameters.irreversible = true;
  } else {
    parameters.layer_rate[0] = 0;  // no limit: lossless
    parameters.irreversible = false;
  }
  parameters.mct = colour ? 1 : 0;
  parameters.numresolution = static_cast<std::uint8_t>(resolutions);
  parameters.numThreads = static_cast<std::uint32_t>(CodecThreads());

  grk_stream_params stream = {};
  stream.file = path.c_str();
  grk_codec* codec = grk_compress_init(&stream, &parameters, raw);
  if (!codec) return false;
  GrkObjectPtr codecHandle(codec);
  // Both handles release the codec and the image on return, whatever grk_compress reports.
  return grk_compress(codec, nullptr);
}

}  // namespace pixdoc::imaging::detail
