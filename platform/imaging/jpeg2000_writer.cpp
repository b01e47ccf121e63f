#include "imaging/jpeg2000_writer.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "imaging/openjpeg_handles.h"

namespace pixdoc::imaging::detail {
namespace {

// The largest resolution count (at most OpenJPEG's default of 6) whose
// smallest level still has at least one pixel.
int ResolutionLevels(int width, int height) {
  int levels = 6;
  const int smaller = std::min(width, height);
  while (levels > 1 && (smaller >> (levels - 1)) == 0) --levels;
  return levels;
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
  const int w = pixGetWidth(pix);
  const int h = pixGetHeight(pix);
  const int components = colour ? 3 : 1;

  opj_image_cmptparm_t parts[3] = {};
  for (int i = 0; i < components; ++i) {
    parts[i].dx = parts[i].dy = 1;
    parts[i].w = static_cast<OPJ_UINT32>(w);
    parts[i].h = static_cast<OPJ_UINT32>(h);
    parts[i].prec = 8;
    parts[i].sgnd = 0;
  }
  OpjImagePtr image(opj_image_create(static_cast<OPJ_UINT32>(components), parts,
                                     colour ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
  if (!image) return false;
  image->x0 = image->y0 = 0;
  image->x1 = static_cast<OPJ_UINT32>(w);
  image->y1 = static_cast<OPJ_UINT32>(h);

  const l_uint32* data = pixGetData(pix);
  const l_int32 wpl = pixGetWpl(pix);
  for (int y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<size_t>(y) * wpl;
    const size_t row = static_cast<size_t>(y) * w;
    if (colour) {
      OPJ_INT32* r = image->comps[0].data + row;
      OPJ_INT32* g = image->comps[1].data + row;
      OPJ_INT32* b = image->comps[2].data + row;
      for (int x = 0; x < w; ++x) {
        const l_uint32 v = line[x];
        r[x] = static_cast<OPJ_INT32>(v >> 24);
        g[x] = static_cast<OPJ_INT32>((v >> 16) & 0xff);
        b[x] = static_cast<OPJ_INT32>((v >> 8) & 0xff);
      }
    } else {
      OPJ_INT32* k = image->comps[0].data + row;
      for (int x = 0; x < w; ++x) k[x] = GET_DATA_BYTE(line, x);
    }
  }
  converted.reset();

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
  parameters.tcp_mct = colour ? 1 : 0;
  parameters.numresolution = ResolutionLevels(w, h);

  OpjCodecPtr codec(opj_create_compress(OPJ_CODEC_JP2));
  if (!codec) return false;
  QuietOpj(codec.get());
  if (!opj_setup_encoder(codec.get(), &parameters, image.get())) return false;
  opj_codec_set_threads(codec.get(), kOpjThreads);
  bool ok = false;
  {
    OpjStreamPtr stream(opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE));
    if (!stream) return false;
    ok = opj_start_compress(codec.get(), image.get(), stream.get()) &&
         opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
  }
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace pixdoc::imaging::detail
