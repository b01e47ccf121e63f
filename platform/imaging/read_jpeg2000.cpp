// JPEG 2000 (JP2 boxes or a bare J2K code stream) through OpenJPEG, which,
// unlike Leptonica, also reads samples deeper than 8 bits. Such samples keep
// their high byte.
#include <cstdint>
#include <cstdio>

#include "platform/imaging/codec_threads.h"
#include "platform/imaging/frame_codecs.h"
#include "platform/imaging/openjpeg_handles.h"

namespace pixdoc::imaging::detail {
namespace {

struct Decoder {
  OpjCodecPtr codec;
  OpjStreamPtr stream;
  opj_image_t* header = nullptr;  // owned by `image`
  OpjImagePtr image;
};

Decoder OpenDecoder(const std::string& path) {
  QuietLibraries();
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe) throw CodecFailure("cannot open");
  unsigned char magic[4] = {};
  const size_t n = std::fread(magic, 1, 4, probe);
  std::fclose(probe);
  const bool bare = n == 4 && magic[0] == 0xFF && magic[1] == 0x4F;
  Decoder d;
  d.codec.reset(opj_create_decompress(bare ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!d.codec) throw CodecFailure("no decoder");
  QuietOpj(d.codec.get());
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(d.codec.get(), &parameters)) throw CodecFailure("setup failed");
  opj_codec_set_threads(d.codec.get(), CodecThreads());
  d.stream.reset(opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE));
  if (!d.stream) throw CodecFailure("cannot open");
  if (!opj_read_header(d.stream.get(), d.codec.get(), &d.header) || !d.header) {
    if (d.header) opj_image_destroy(d.header);
    throw CodecFailure("bad header");
  }
  d.image.reset(d.header);
  if (d.image->numcomps < 1 || d.image->x1 <= d.image->x0 || d.image->y1 <= d.image->y0)
    throw CodecFailure("empty image");
  return d;
}

int Resolution(const std::string& path, bool x) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  l_int32 xres = 0, yres = 0;
  if (fgetJp2kResolution(f, &xres, &yres) != 0) xres = yres = 0;
  std::fclose(f);
  return x ? xres : yres;
}

inline l_uint32 To8Bit(OPJ_INT32 v, const opj_image_comp_t& c) {
  if (c.sgnd) v += 1 << (c.prec - 1);
  if (v < 0) v = 0;
  if (c.prec > 8) v >>= (c.prec - 8);
  else if (c.prec < 8) v = v * 255 / ((1 << c.prec) - 1);
  return v > 255 ? 255u : static_cast<l_uint32>(v);
}

// OpenJPEG holds every decoded sample as a 32-bit integer, and sets up its
// code-block structures for the whole picture before reading any data, so
// even a file of a few hundred bytes whose header claims a huge picture
// costs that much. The code stream gives no lower bound on its own size (an
// empty code-block costs nothing), so the claim is bounded instead: at most
// 2 GiB of samples, which an A0 colour page at 300 dpi (1.7 GB) fits.
constexpr std::uint64_t kMaxSampleBytes = std::uint64_t{2} << 30;

void CheckDecodeMemory(const opj_image_t& img) {
  std::uint64_t samples = 0;
  for (OPJ_UINT32 i = 0; i < img.numcomps; ++i) {
    const opj_image_comp_t& c = img.comps[i];
    if (c.dx == 0 || c.dy == 0) throw CodecFailure("bad component");
    const std::uint64_t w = (std::uint64_t{img.x1} - img.x0 + c.dx - 1) / c.dx;
    const std::uint64_t h = (std::uint64_t{img.y1} - img.y0 + c.dy - 1) / c.dy;
    samples += w * h;
  }
  if (samples * sizeof(OPJ_INT32) > kMaxSampleBytes)
    throw CodecFailure("picture too large for the JPEG 2000 decoder");
}

}  // namespace

void ProbeJpeg2000(const std::string& path, FrameParams& params) {
  Decoder d = OpenDecoder(path);
  const opj_image_t& img = *d.image;
  params.width = static_cast<int>(img.x1 - img.x0);
  params.height = static_cast<int>(img.y1 - img.y0);
  params.bitsPerSample = static_cast<int>(img.comps[0].prec);
  params.samplesPerPixel = static_cast<int>(img.numcomps);
  params.frameCount = 1;
  params.xResolution = Resolution(path, true);
  params.yResolution = Resolution(path, false);
}

PixPtr DecodeJpeg2000(const std::string& path) {
  Decoder d = OpenDecoder(path);
  CheckDecodeMemory(*d.image);
  if (!opj_decode(d.codec.get(), d.stream.get(), d.image.get()) ||
      !opj_end_decompress(d.codec.get(), d.stream.get()))
    throw CodecFailure("decode failed");
  const opj_image_t& img = *d.image;
  const int nc = static_cast<int>(img.numcomps);
  const opj_image_comp_t& c0 = img.comps[0];
  const int w = static_cast<int>(c0.w);
  const int h = static_cast<int>(c0.h);
  if (w <= 0 || h <= 0) throw CodecFailure("empty image");
  for (int i = 0; i < nc; ++i) {
    const opj_image_comp_t& c = img.comps[i];
    if (!c.data || c.prec < 1 || c.prec > 31 || c.dx == 0 || c.dy == 0)
      throw CodecFailure("bad component");
  }
  const bool colour = nc >= 3;
  const bool alpha = nc == 2 || nc >= 4;
  PixPtr pix(pixCreate(w, h, 32));
  if (!pix) throw CodecFailure("no memory");
  pixSetSpp(pix.get(), alpha ? 4 : 3);
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  // Components may be subsampled relative to the first (dx, dy).
  auto sample = [&](int comp, int x, int y) {
    const opj_image_comp_t& c = img.comps[comp];
    const int cx = static_cast<int>(x * c0.dx / c.dx);
    const int cy = static_cast<int>(y * c0.dy / c.dy);
    const int sx = cx < static_cast<int>(c.w) ? cx : static_cast<int>(c.w) - 1;
    const int sy = cy < static_cast<int>(c.h) ? cy : static_cast<int>(c.h) - 1;
    return To8Bit(c.data[static_cast<size_t>(sy) * c.w + sx], c);
  };
  for (int y = 0; y < h; ++y) {
    l_uint32* line = data + static_cast<size_t>(y) * wpl;
    for (int x = 0; x < w; ++x) {
      const l_uint32 r = sample(0, x, y);
      const l_uint32 g = colour ? sample(1, x, y) : r;
      const l_uint32 b = colour ? sample(2, x, y) : r;
      const l_uint32 a = alpha ? sample(colour ? 3 : 1, x, y) : 255;
      composeRGBAPixel(r, g, b, a, line + x);
    }
  }
  return pix;
}

}  // namespace pixdoc::imaging::detail
