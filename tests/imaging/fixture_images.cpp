/*
 * Builds fixture pictures and files for the imaging tests. Leptonica pictures in colour, bilevel
 * and grey come from simple coordinate patterns, and GIF, JPEG 2000 and CMYK JPEG files are
 * written straight through their codec libraries. The colour formula in ColourAt is repeated by
 * the JPEG 2000 and CMYK writers, so decoded files can be set against ColourPicture of the same
 * size. Psnr scores how close a decoded picture is to the expected one. Each writer throws
 * std::runtime_error naming the path when its file cannot be opened or, for JPEG 2000, encoded.
 */
#include "tests/imaging/fixture_images.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <unistd.h>

namespace pixdoc::testing {

namespace {
// Red follows x, green follows y and blue their mean, each wrapped to 0–255; for example (300, 10)
// gives red 44, green 10 and blue 155.
l_uint32 ColourAt(int x, int y) {
  l_uint32 v = 0;
  composeRGBPixel(x & 255, y & 255, ((x + y) / 2) & 255, &v);
  return v;
}
}  // namespace

imaging::PixPtr ColourPicture(int width, int height) {
  imaging::PixPtr pix(pixCreate(width, height, 32));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixSetPixel(pix.get(), x, y, ColourAt(x, y));
  return pix;
}

imaging::PixPtr BilevelPicture(int width, int height) {
  imaging::PixPtr pix(pixCreate(width, height, 1));
  // Blocks 7 pixels wide and 5 high alternate: a pixel is set when x/7 + y/5 is even, so (0,0) is
  // set, (7,0) clear and (7,5) set again.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixSetPixel(pix.get(), x, y, (x / 7 + y / 5) % 2 == 0);
  return pix;
}

imaging::PixPtr GreyPicture(int width, int height) {
  imaging::PixPtr pix(pixCreate(width, height, 8));
  // Grey is (x*3 + y) wrapped to 0–255; for example (100, 20) gives 320, stored as 64.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixSetPixel(pix.get(), x, y, (x * 3 + y) & 255);
  return pix;
}

void WriteGif(const std::string& path, const std::vector<std::pair<int, int>>& frameSizes) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) throw std::runtime_error("cannot write " + path);
  // A four-entry palette, in which index 3 becomes transparent in the last frame only.
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  int screenW = 0, screenH = 0;
  // The logical screen takes the largest width and height of any frame, so every frame placed at
  // 0,0 fits inside it.
  for (auto [w, h] : frameSizes) screenW = std::max(screenW, w), screenH = std::max(screenH, h);
  EGifPutScreenDesc(gif, screenW, screenH, 2, 0, map);
  for (size_t i = 0; i < frameSizes.size(); ++i) {
    const auto [w, h] = frameSizes[i];
    // Only the final frame gets a graphics control extension marking index 3 transparent; earlier
    // frames are fully opaque.
    if (i + 1 == frameSizes.size()) {
      GraphicsControlBlock gcb{};
      gcb.TransparentColor = 3;
      GifByteType ext[4];
      const size_t n = EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    }
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      // Indices cycle 0 to 3 along diagonals, so in the last frame every pixel where (x+y)%4 is 3
      // is transparent.
      for (int x = 0; x < w; ++x) line[x] = static_cast<GifPixelType>((x + y) % 4);
      EGifPutLine(gif, line.data(), w);
    }
  }
  GifFreeMapObject(map);
  EGifCloseFile(gif, &error);
}

void WriteJpeg2000(const std::string& path, int width, int height, int precision, bool jp2) {
  opj_image_cmptparm_t parts[3] = {};
  for (auto& c : parts) {
    c.dx = c.dy = 1;
    c.w = static_cast<OPJ_UINT32>(width);
    c.h = static_cast<OPJ_UINT32>(height);
    c.prec = static_cast<OPJ_UINT32>(precision);
  }
  opj_image_t* image = opj_image_create(3, parts, OPJ_CLRSPC_SRGB);
  image->x1 = static_cast<OPJ_UINT32>(width);
  image->y1 = static_cast<OPJ_UINT32>(height);
  // At 16-bit precision the 8-bit pattern is multiplied by 257, so 255 becomes 65535; other
  // precisions store the 8-bit values unchanged.
  const int scale = precision == 16 ? 257 : 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      image->comps[0].data[i] = (x & 255) * scale;
      image->comps[1].data[i] = (y & 255) * scale;
      image->comps[2].data[i] = (((x + y) / 2) & 255) * scale;
    }
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  // One quality layer at rate 0, which OpenJPEG treats as lossless; three resolutions mean two
  // wavelet levels.
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = 0;
  parameters.cp_disto_alloc = 1;
  parameters.numresolution = 3;
  opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &parameters, image);
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
  // The && chain stops at the first failing step, and the stream, codec and image are released
  // before any throw.
  const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                  opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

void WriteCmykJpeg(const std::string& path, int width, int height) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  // The Adobe marker tells readers how the four CMYK components are stored.
  cinfo.write_Adobe_marker = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    // Adobe CMYK JPEGs store inverted ink: the stored value is 255 - ink.
    for (int x = 0; x < width; ++x) {
      row[x * 4 + 0] = static_cast<JSAMPLE>(x & 255);
      row[x * 4 + 1] = static_cast<JSAMPLE>(y & 255);
      row[x * 4 + 2] = static_cast<JSAMPLE>(((x + y) / 2) & 255);
      // A stored 255 in the fourth channel means no black ink under the inverted convention.
      row[x * 4 + 3] = 255;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
}

// Compares red, green and blue only, skipping the low byte, over the size of a. The mean squared
// error is taken over 3*w*h samples; an error of 6.5 gives 10*log10(65025/6.5), about 40 dB, the
// bound the old-JPEG test requires.
double Psnr(PIX* a, PIX* b) {
  const int w = pixGetWidth(a), h = pixGetHeight(a);
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      l_uint32 va = 0, vb = 0;
      pixGetPixel(a, x, y, &va);
      pixGetPixel(b, x, y, &vb);
      for (int shift : {24, 16, 8}) {
        const double d = static_cast<int>((va >> shift) & 255) - static_cast<int>((vb >> shift) & 255);
        sum += d * d;
      }
    }
  const double mse = sum / (3.0 * w * h);
  // Identical pictures score infinity instead of dividing by zero.
  if (mse == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace pixdoc::testing
