/*
 * Builds TIFF fixture files through libtiff from page descriptions. WriteTiff opens one file and
 * calls WritePage per page. WritePage sets the page's tags, then asks FillRow for each packed row;
 * FillRow takes pixel values from Samples, either from a supplied Raster or from a pattern
 * computed from the coordinates. Rows go out as scanlines in strips or are copied into 16 x 16
 * tiles, and each page closes its own directory. GeneratedPage and RasterPage fill in the common
 * layouts.
 */
#include "tests/support/tiff_writer.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace pixdoc::testing {
namespace {

// Used as the unique_ptr deleter so the file is closed, and flushed, also when a page throws.
struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// The order decides: an explicit photometric first, then palette, then the sample count; 4 samples
// give RGB with alpha and CMYK without, and 1 bit defaults to min-is-white.
uint16_t Photometric(const TiffPage& p) {
  if (p.photometric >= 0) return static_cast<uint16_t>(p.photometric);
  if (p.palette) return PHOTOMETRIC_PALETTE;
  if (p.samplesPerPixel == 3 || (p.samplesPerPixel == 4 && p.alpha)) return PHOTOMETRIC_RGB;
  if (p.samplesPerPixel == 4) return PHOTOMETRIC_SEPARATED;
  return p.bitsPerSample == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
}

// The 8-bit samples of one pixel, and for 1-bit pages whether it is black.
void Samples(const TiffPage& p, int x, int y, int values[4], bool& black) {
  if (p.pixels != nullptr) {
    for (int s = 0; s < p.samplesPerPixel; ++s) values[s] = p.pixels->At(x, y, s);
    // For a supplied raster, bilevel darkness comes from the first sample being below 128.
    black = values[0] < 128;
    return;
  }
  // Example: pixel (10, 4) gives R 10, G 4, B (14 / 2) = 7, grey (30 + 4) = 34, and bilevel 10 / 7
  // + 4 / 5 = 1, odd, so white.
  const int r = x & 255, g = y & 255, b = ((x + y) / 2) & 255;
  values[0] = r, values[1] = g, values[2] = b, values[3] = 0;
  if (p.samplesPerPixel == 1) values[0] = (x * 3 + y) & 255;
  // CMYK inverts the three colour samples; K keeps the 0 set above.
  if (p.samplesPerPixel == 4 && !p.alpha) values[0] = 255 - r, values[1] = 255 - g, values[2] = 255 - b;
  black = (x / 7 + y / 5) % 2 == 0;
}

void FillRow(const TiffPage& p, uint16_t photometric, int y, std::vector<uint8_t>& row) {
  // Rounds bits up to whole bytes: 10 pixels at 1 bit and 1 sample need (10 + 7) / 8 = 2 bytes.
  const size_t rowBytes = (static_cast<size_t>(p.width) * p.bitsPerSample * p.samplesPerPixel + 7) / 8;
  row.assign(rowBytes, 0);
  for (int x = 0; x < p.width; ++x) {
    int values[4] = {0, 0, 0, 0};
    bool black = false;
    Samples(p, x, y, values, black);
    if (p.bitsPerSample == 1) {
      // Under min-is-white a set bit is black; under min-is-black black must be 0, so the bit
      // flips and the picture stays the same.
      const bool bit = photometric == PHOTOMETRIC_MINISBLACK ? !black : black;
      // Most significant bit first: x = 9 lands in byte 1 under mask 0x80 >> 1 = 0x40.
      if (bit) row[size_t(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      continue;
    }
    for (int s = 0; s < p.samplesPerPixel; ++s) {
      const int v8 = values[s];
      if (p.bitsPerSample == 16) {
        const size_t at = (static_cast<size_t>(x) * p.samplesPerPixel + s) * 2;
        // Multiplying by 257 repeats the byte in both halves (0xAB becomes 0xABAB), so the value
        // reads the same in either byte order.
        const uint16_t v16 = static_cast<uint16_t>(v8 * 257);
        std::memcpy(&row[at], &v16, 2);
      } else if (p.bitsPerSample == 8) {
        row[static_cast<size_t>(x) * p.samplesPerPixel + s] = static_cast<uint8_t>(v8);
      } else {
        // Keeps the top bits of the 8-bit value: at 4 bits, 200 becomes 12, and x = 3 starts at
        // bit 12, so it goes into byte 1 shifted by 8 - 4 - 4 = 0.
        const int v = v8 >> (8 - p.bitsPerSample);
        const size_t bit = static_cast<size_t>(x) * p.bitsPerSample;
        row[bit / 8] |= static_cast<uint8_t>(v << (8 - p.bitsPerSample - bit % 8));
      }
    }
  }
}

void WritePage(TIFF* tif, const TiffPage& p, bool multiPage) {
  const uint16_t photometric = Photometric(p);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  // Declares the four separated samples as CMYK inks.
  if (photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
  if (p.alpha) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (p.lsbFirst) TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
  std::vector<uint16_t> map = p.colourMap;
  if (photometric == PHOTOMETRIC_PALETTE) {
    // A palette needs 2^bits entries per colour: 4 bits give 16, so 48 in all. The default ramp
    // puts entry 1 of 16 at 65535 / 15 = 4369, and 1 bit gives 0 and 65535.
    const size_t n = size_t(1) << p.bitsPerSample;
    if (map.empty()) {
      for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < n; ++i) map.push_back(static_cast<uint16_t>(i * 65535 / (n - 1)));
    }
    if (map.size() != 3 * n) throw std::runtime_error("colour map needs 3 x 2^bits entries");
    // libtiff takes the map as three separate arrays, red, green and blue, each n entries long.
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  if (p.xResolution > 0) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.xResolution);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.yResolution);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, p.resolutionUnit);
  }
  // In a file with several pages each directory is marked as a page.
  if (multiPage) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);

  std::vector<uint8_t> row;
  const int bitsPerPixel = p.bitsPerSample * p.samplesPerPixel;
  if (p.tiled) {
    const int tile = 16;
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
    // Bytes per tile row: 16 pixels at 24 bits per pixel take 48.
    const size_t tileRow = (static_cast<size_t>(tile) * bitsPerPixel + 7) / 8;
    std::vector<uint8_t> buffer(tileRow * tile);
    for (int ty = 0; ty < p.height; ty += tile)
      for (int tx = 0; tx < p.width; tx += tile) {
        // Zeroing pads the parts of edge tiles beyond the page's width or height.
        std::fill(buffer.begin(), buffer.end(), 0);
        for (int y = ty; y < ty + tile && y < p.height; ++y) {
          FillRow(p, photometric, y, row);
          // Example: 20 pixels wide at 8 bits, 1 sample: the row has 20 bytes, and the tile at tx
          // 16 starts at byte 16 and copies min(16, 4) = 4 bytes.
          const size_t from = static_cast<size_t>(tx) * bitsPerPixel / 8;
          const size_t count = std::min(tileRow, row.size() - from);
          std::memcpy(&buffer[size_t(y - ty) * tileRow], &row[from], count);
        }
        if (TIFFWriteTile(tif, buffer.data(), uint32_t(tx), uint32_t(ty), 0, 0) < 0)
          throw std::runtime_error("libtiff could not write a tile");
      }
  } else {
    // A rowsPerStrip of 0 or less puts the whole page in one strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip > 0 ? p.rowsPerStrip : p.height);
    for (int y = 0; y < p.height; ++y) {
      FillRow(p, photometric, y, row);
      if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
        throw std::runtime_error("libtiff could not write a row");
    }
  }
  // Ending the directory here makes the next page's tags start a new one.
  if (!TIFFWriteDirectory(tif)) throw std::runtime_error("libtiff could not end a page");
}

}  // namespace

void WriteTiff(const std::string& path, const std::vector<TiffPage>& pages) {
  // Only the first page decides BigTIFF ("w8" mode); with no pages the file is classic TIFF and
  // gets no directory.
  const bool bigTiff = !pages.empty() && pages.front().bigTiff;
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), bigTiff ? "w8" : "w"));
  if (!tif) throw std::runtime_error("cannot write " + path);
  for (const TiffPage& p : pages) WritePage(tif.get(), p, pages.size() > 1);
}

TiffPage GeneratedPage(int bitsPerSample, int samplesPerPixel, int width, int height, float dpi) {
  TiffPage p;
  p.width = width;
  p.height = height;
  p.bitsPerSample = bitsPerSample;
  p.samplesPerPixel = samplesPerPixel;
  // The photometric stays -1, so WritePage later chooses it from the samples.
  p.compression = bitsPerSample == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
  p.xResolution = p.yResolution = dpi;
  return p;
}

TiffPage RasterPage(const Raster& pixels, int compression, float dpi) {
  TiffPage p;
  // Only the raster's address is kept, so the raster must still exist when WriteTiff runs.
  p.pixels = &pixels;
  p.width = pixels.width;
  p.height = pixels.height;
  p.samplesPerPixel = pixels.channels;
  p.compression = compression;
  const bool fax = compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTFAX3 ||
                   compression == COMPRESSION_CCITTRLE;
  // The fax codings only take 1 bit per sample; every other coding gets 8.
  p.bitsPerSample = fax ? 1 : 8;
  p.xResolution = p.yResolution = dpi;
  p.resolutionUnit = RESUNIT_INCH;
  return p;
}

}  // namespace pixdoc::testing
