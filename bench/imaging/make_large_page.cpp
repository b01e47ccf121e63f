// make_large_page colour|bilevel WIDTH HEIGHT DPI OUTPUT
// make_large_page frames COUNT WIDTH HEIGHT OUTPUT
// Writes a large test page row by row, in little memory: a colour JPEG
// (quality 90) with detail everywhere, or a bilevel Group 4 TIFF that looks
// like lines of print; or a GIF of COUNT small frames. The files are made
// when the benchmark runs and never kept in the repository.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>

namespace {

// Mixes the bits of x with xor-shifts and multiplications, so neighbouring coordinates give
// unrelated values; being a pure function, the same arguments always give the same page.
std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Streams a JPEG one scanline at a time, so memory stays at one row of w * 3 bytes whatever the
// height; returns 0 on success and 1 when the file cannot be opened or closed.
int WriteColour(int w, int h, int dpi, const char* path) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return 1;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Must follow in_color_space, because libjpeg picks its defaults from the input colour space.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  // A density unit of 1 means dots per inch, so the DPI argument becomes the image's resolution.
  cinfo.density_unit = 1;
  cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(dpi);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Seeding with y * 65599 + x gives every pixel its own noise, here from -16 to 15; at x =
      // 30, y = 10 the red, green and blue bases are 10, 2 and 5 before the noise is added.
      const std::uint32_t n = Hash(static_cast<std::uint32_t>(y) * 65599u + static_cast<std::uint32_t>(x));
      const int noise = static_cast<int>(n & 31) - 16;
      auto clamp = [](int v) { return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v); };
      row[3 * x] = clamp(((x / 3) & 255) + noise);
      row[3 * x + 1] = clamp(((y / 5) & 255) + noise);
      row[3 * x + 2] = clamp((((x + y) / 7) & 255) - noise);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0 ? 0 : 1;
}

// With MINISWHITE a set bit is black ink, so the zeroed row is white paper and only glyph strokes
// set bits.
int WriteBilevel(int w, int h, int dpi, const char* path) {
  TIFF* tif = TIFFOpen(path, "w");
  if (!tif) return 1;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  // One strip for the whole page, filled by scanlines written in order from the top.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // One bit per pixel rounded up to whole bytes: a width of 10 takes 2 bytes.
  std::vector<unsigned char> row(static_cast<size_t>((w + 7) / 8));
  // Lines of "words": glyph-sized blocks of a few shapes, 60 px line pitch.
  for (int y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    const int line = y / 60;
    const int inLine = y % 60;
    // Ink only in rows 10 to 41 of each 60-row line, 32 rows tall, and never in the 300-pixel
    // margins at the top and bottom.
    if (inLine >= 10 && inLine < 42 && y > 300 && y < h - 300) {
      for (int x = 300; x < w - 300;) {
        const std::uint32_t n = Hash(static_cast<std::uint32_t>(line) * 7919u + static_cast<std::uint32_t>(x));
        // Glyph widths run from 14 to 27 pixels, and one of six shapes is chosen for each.
        const int glyph = 14 + static_cast<int>(n % 14);
        const int shape = static_cast<int>((n >> 8) % 6);
        // About one position in seven becomes a word gap instead of a glyph.
        if ((n >> 12) % 7 == 0) {
          x += glyph + 18;  // a space between words
          continue;
        }
        // Only the first glyph - 4 columns can be inked, leaving a 4-pixel gap before the next
        // glyph.
        for (int gx = 0; gx < glyph - 4; ++gx) {
          const int yy = inLine - 10;
          bool black = false;
          switch (shape) {
            case 0: black = gx < 4 || gx >= glyph - 8; break;                 // n-like
            case 1: black = yy < 4 || yy > 27 || gx < 4; break;                // c-like
            case 2: black = gx < 4 || yy > 27; break;                          // L-like
            case 3: black = (gx - yy / 2) >= 0 && (gx - yy / 2) < 5; break;    // slash
            case 4: black = yy < 4 || (gx >= (glyph - 4) / 2 - 2 && gx < (glyph - 4) / 2 + 2); break;
            default: black = (yy % 14) < 4 || gx < 4; break;                   // E-like
          }
          // Pixels are packed most significant bit first: pixel 13 sets mask 0x04 in byte 1.
          if (black) row[(x + gx) / 8] |= static_cast<unsigned char>(0x80 >> ((x + gx) % 8));
        }
        x += glyph;
      }
    }
    if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) {
      TIFFClose(tif);
      return 1;
    }
  }
  TIFFClose(tif);
  return 0;
}

// Writes COUNT full-screen frames that share one 16-colour global map; x / 4 gives runs of four
// equal pixels, and & 15 keeps every index inside the map.
int WriteFrames(int count, int w, int h, const char* path) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path, false, &error);
  if (!gif) return 1;
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i)
    colours[i] = {static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i * 16),
                  static_cast<GifByteType>(i * 5)};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  EGifPutScreenDesc(gif, w, h, 4, 0, map);
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int k = 0; k < count; ++k) {
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        line[static_cast<size_t>(x)] = static_cast<GifPixelType>(Hash(static_cast<std::uint32_t>(k * 131 + y * 7 + x / 4)) & 15);
      EGifPutLine(gif, line.data(), w);
    }
  }
  GifFreeMapObject(map);
  return EGifCloseFile(gif, &error) == GIF_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: make_large_page colour|bilevel WIDTH HEIGHT DPI OUTPUT\n"
               "       make_large_page frames COUNT WIDTH HEIGHT OUTPUT\n", stderr);
    return 2;
  }
  const std::string kind = argv[1];
  if (kind == "frames") {
    const int count = std::atoi(argv[2]);
    const int fw = std::atoi(argv[3]);
    const int fh = std::atoi(argv[4]);
    // atoi yields 0 for text that is not a number, so bad arguments end here with the usage exit
    // code.
    if (count <= 0 || fw <= 0 || fh <= 0) return 2;
    return WriteFrames(count, fw, fh, argv[5]);
  }
  const int w = std::atoi(argv[2]);
  const int h = std::atoi(argv[3]);
  const int dpi = std::atoi(argv[4]);
  if (w <= 0 || h <= 0 || dpi <= 0) return 2;
  if (kind == "colour") return WriteColour(w, h, dpi, argv[5]);
  if (kind == "bilevel") return WriteBilevel(w, h, dpi, argv[5]);
  // An unknown kind also exits 2, while 1 is kept for a failed write.
  return 2;
}
