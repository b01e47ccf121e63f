#include "platform/imaging/jpeg2000_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "platform/imaging/codec_threads.h"
#include "platform/imaging/openjpeg_handles.h"

namespace pixdoc::imaging::detail {
namespace {

// Above this many pixels a page is encoded in horizontal bands (tiles of the
// full width): OpenJPEG holds each sample of what it encodes as a 32-bit
// integer, several times over, so a whole A0 colour page at 400 dpi would
// need some 9 GB. An A3 page at 400 dpi is still encoded in one piece.
constexpr std::uint64_t kWholePagePixels = std::uint64_t{32} << 20;
// About this many pixels per band.
constexpr std::uint64_t kBandPixels = std::uint64_t{16} << 20;

// The largest resolution count (at most OpenJPEG's default of 6) whose
// smallest level still has at least one pixel in an area of this size.
int ResolutionLevels(int width, int height) {
  int levels = 6;
  const int smaller = std::min(width, height);
  while (levels > 1 && (smaller >> (levels - 1)) == 0) --levels;
  return levels;
}

struct Layout {
  int width = 0;
  int height = 0;
  int components = 0;  // 3 for 32-bit RGB, 1 for grey
  int bandRows = 0;    // rows per tile; the height when the page is one piece
};

// Rows of the bands, a multiple of 64 so every band but the last has whole
// code-blocks at every level, with the last band no shorter than need be.
int BandRows(int width, int height) {
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kWholePagePixels)
    return height;
  const std::uint64_t target = std::max<std::uint64_t>(64, kBandPixels / static_cast<std::uint64_t>(width));
  const std::uint64_t bands = (static_cast<std::uint64_t>(height) + target - 1) / target;
  std::uint64_t rows = (static_cast<std::uint64_t>(height) + bands - 1) / bands;
  rows = (rows + 63) / 64 * 64;
  return static_cast<int>(std::min<std::uint64_t>(rows, static_cast<std::uint64_t>(height)));
}

// Samples of rows [y0, y0 + rows) of one component, as 8-bit values.
template <typename Out>
void CopyRows(PIX* pix, int component, bool colour, int y0, int rows, Out* out) {
  const l_uint32* data = pixGetData(pix);
  const l_int32 wpl = pixGetWpl(pix);
  const int w = pixGetWidth(pix);
  const int shift = 24 - 8 * component;
  for (int y = y0; y < y0 + rows; ++y) {
    const l_uint32* line = data + static_cast<size_t>(y) * wpl;
    Out* row = out + static_cast<size_t>(y - y0) * w;
    if (colour) {
      for (int x = 0; x < w; ++x) row[x] = static_cast<Out>((line[x] >> shift) & 0xff);
    } else {
      for (int x = 0; x < w; ++x) row[x] = static_cast<Out>(GET_DATA_BYTE(line, x));
    }
  }
}

opj_cparameters_t EncoderParameters(const Layout& layout, double rate) {
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.cp_disto_alloc = 1;
  if (rate > 0) {
    parameters.tcp_rates[0] = static_cast<float>(1.0 / rate);
    parameters.irreversible = 1;
  } else {
    parameters.tcp_rates[0] = 0;  // no limit: lossless
    parameters.irreversible = 0;
  }
  parameters.tcp_mct = layout.components == 3 ? 1 : 0;
  const int lastBand = layout.height - (layout.height - 1) / layout.bandRows * layout.bandRows;
  parameters.numresolution =
      ResolutionLevels(layout.width, std::min(layout.bandRows, lastBand));
  if (layout.bandRows < layout.height) {
    parameters.tile_size_on = OPJ_TRUE;
    parameters.cp_tx0 = 0;
    parameters.cp_ty0 = 0;
    parameters.cp_tdx = layout.width;
    parameters.cp_tdy = layout.bandRows;
  }
  return parameters;
}

OpjImagePtr MakeImage(const Layout& layout, bool withData) {
  opj_image_cmptparm_t parts[3] = {};
  for (int i = 0; i < layout.components; ++i) {
    parts[i].dx = parts[i].dy = 1;
    parts[i].w = static_cast<OPJ_UINT32>(layout.width);
    parts[i].h = static_cast<OPJ_UINT32>(layout.height);
    parts[i].prec = 8;
    parts[i].sgnd = 0;
  }
  const auto count = static_cast<OPJ_UINT32>(layout.components);
  const OPJ_COLOR_SPACE space = layout.components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
  OpjImagePtr image(withData ? opj_image_create(count, parts, space)
                             : opj_image_tile_create(count, parts, space));
  if (!image) return image;
  image->x0 = image->y0 = 0;
  image->x1 = static_cast<OPJ_UINT32>(layout.width);
  image->y1 = static_cast<OPJ_UINT32>(layout.height);
  return image;
}

// The whole page in one piece.
bool EncodeWhole(PIX* pix, const Layout& layout, opj_codec_t* codec,
                 opj_cparameters_t& parameters, opj_stream_t* stream) {
  OpjImagePtr image = MakeImage(layout, true);
  if (!image) return false;
  for (int c = 0; c < layout.components; ++c)
    CopyRows(pix, c, layout.components == 3, 0, layout.height, image->comps[c].data);
  if (!opj_setup_encoder(codec, &parameters, image.get())) return false;
  opj_codec_set_threads(codec, CodecThreads());
  return opj_start_compress(codec, image.get(), stream) && opj_encode(codec, stream) &&
         opj_end_compress(codec, stream);
}

// Band after band through the tile interface: only one band's samples
// exist at a time, ours as bytes and OpenJPEG's as integers.
bool EncodeBands(PIX* pix, const Layout& layout, opj_codec_t* codec,
                 opj_cparameters_t& parameters, opj_stream_t* stream) {
  OpjImagePtr image = MakeImage(layout, false);
  if (!image) return false;
  if (!opj_setup_encoder(codec, &parameters, image.get())) return false;
  opj_codec_set_threads(codec, CodecThreads());
  if (!opj_start_compress(codec, image.get(), stream)) return false;
  const size_t plane = static_cast<size_t>(layout.width) * static_cast<size_t>(layout.bandRows);
  std::vector<OPJ_BYTE> band(plane * static_cast<size_t>(layout.components));
  const int tiles = (layout.height + layout.bandRows - 1) / layout.bandRows;
  for (int t = 0; t < tiles; ++t) {
    const int y0 = t * layout.bandRows;
    const int rows = std::min(layout.bandRows, layout.height - y0);
    const size_t samples = static_cast<size_t>(layout.width) * static_cast<size_t>(rows);
    for (int c = 0; c < layout.components; ++c)
      CopyRows(pix, c, layout.components == 3, y0, rows, band.data() + samples * static_cast<size_t>(c));
    if (!opj_write_tile(codec, static_cast<OPJ_UINT32>(t), band.data(),
                        static_cast<OPJ_UINT32>(samples * static_cast<size_t>(layout.components)),
                        stream))
      return false;
  }
  return opj_end_compress(codec, stream);
}

}  // namespace

bool WriteJpeg2000(PIX* pix, const std::string& path, double rate) {
  if (!pix) return false;
  PixPtr converted;
  const bool colour = pixGetDepth(pix) == 32;
  if (!colour && (pixGetDepth(pix) != 8 || pixGetColormap(pix))) {
    converted.reset(pixConvertTo8(pix, 0));
    if (!converted) return false;
    pix = converted.get();
  }
  Layout layout;
  layout.width = pixGetWidth(pix);
  layout.height = pixGetHeight(pix);
  layout.components = colour ? 3 : 1;
  layout.bandRows = BandRows(layout.width, layout.height);
  opj_cparameters_t parameters = EncoderParameters(layout, rate);

  OpjCodecPtr codec(opj_create_compress(OPJ_CODEC_JP2));
  if (!codec) return false;
  QuietOpj(codec.get());
  bool ok = false;
  {
    OpjStreamPtr stream(opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE));
    if (!stream) return false;
    try {
      ok = layout.bandRows < layout.height
               ? EncodeBands(pix, layout, codec.get(), parameters, stream.get())
               : EncodeWhole(pix, layout, codec.get(), parameters, stream.get());
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace pixdoc::imaging::detail
