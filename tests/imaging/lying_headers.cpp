/*
 * Builds, in memory, one small file per image reader whose header claims a picture far larger than
 * the bytes that follow. Most builders encode a real 16 x 16 picture with Leptonica or a fixture
 * writer, search for the format's size fields by their marker, and patch them with the byte-order
 * writers below. The BMP and PNM headers are written from scratch. LyingFiles runs every builder
 * against one scratch folder and pairs each result with a name and an extension. Find throws when
 * a marker is absent, so a change in an encoder's output fails loudly instead of patching the
 * wrong bytes.
 */
#include "tests/imaging/lying_headers.h"

#include <cstring>
#include <stdexcept>

#include <leptonica/allheaders.h>
#include <tiffio.h>
#include <zlib.h>

#include "tests/imaging/fixture_images.h"

namespace pixdoc::testing {
namespace {

// At 32 bits a pixel, a reader that trusts this header would ask for about 3.6 GB.
constexpr std::uint32_t kClaimed = 30000;  // pixels per side, 900 megapixels

// Only the low 16 bits of v are kept. b.at throws std::out_of_range when the field lies past the
// end of the buffer.
void Put16Le(std::vector<std::uint8_t>& b, size_t at, std::uint32_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
void Put16Be(std::vector<std::uint8_t>& b, size_t at, std::uint32_t v) {
  b.at(at) = static_cast<std::uint8_t>(v >> 8);
  b.at(at + 1) = static_cast<std::uint8_t>(v);
}
// The 32-bit writers are made of two 16-bit halves. For 30000 (0x00007530), Put32Be gives 00 00 75
// 30 and Put32Le gives 30 75 00 00.
void Put32Be(std::vector<std::uint8_t>& b, size_t at, std::uint32_t v) {
  Put16Be(b, at, v >> 16);
  Put16Be(b, at + 2, v & 0xFFFF);
}
void Put32Le(std::vector<std::uint8_t>& b, size_t at, std::uint32_t v) {
  Put16Le(b, at, v & 0xFFFF);
  Put16Le(b, at + 2, v >> 16);
}

// Returns the offset of the first match starting at or after `from`. The length is passed
// separately because the markers searched for are raw bytes, not C strings.
size_t Find(const std::vector<std::uint8_t>& b, const char* what, size_t length, size_t from = 0) {
  for (size_t i = from; i + length <= b.size(); ++i)
    if (std::memcmp(b.data() + i, what, length) == 0) return i;
  throw std::runtime_error(std::string("marker not found in fixture: ") + what);
}

// Copies a Leptonica-allocated buffer into a vector and releases the original with lept_free. A
// null pointer, as left when the writer did not fill it, throws.
std::vector<std::uint8_t> Owned(l_uint8* data, size_t size) {
  if (!data) throw std::runtime_error("fixture not written");
  std::vector<std::uint8_t> bytes(data, data + size);
  lept_free(data);
  return bytes;
}

// A TIFF whose one strip or tile is a few bytes of junk.
std::vector<std::uint8_t> Tiff(const std::string& scratch, int bits, int samples,
                               int compression, bool tiled) {
  const std::string path = scratch + "lying.tif";
  {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("cannot write " + path);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kClaimed);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kClaimed);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    // A 1-bit single-sample image is marked MinIsWhite, as Group 4 pages usually are. Other
    // single-sample images are MinIsBlack, and three samples are RGB.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 samples == 3 ? PHOTOMETRIC_RGB
                              : (bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK));
    const unsigned char junk[16] = {0x78, 0x9c, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    if (tiled) {
      // TIFF needs tile sizes in multiples of 16. Two 15008-pixel tiles per side cover 30016 ≥
      // 30000 pixels, and only tile 0 gets bytes.
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, 15008);  // 2 x 2 tiles, one with data
      TIFFSetField(tif, TIFFTAG_TILELENGTH, 15008);
      TIFFWriteRawTile(tif, 0, const_cast<unsigned char*>(junk), sizeof junk);
    } else {
      // A single strip of every row, so 16 bytes stand for the whole claimed image.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kClaimed);
      TIFFWriteRawStrip(tif, 0, const_cast<unsigned char*>(junk), sizeof junk);
    }
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
  }
  // The directory is written and the file closed in the block above, so the bytes read back here
  // are complete.
  return ReadBytes(path);
}

std::vector<std::uint8_t> Jpeg() {
  imaging::PixPtr pix = ColourPicture(16, 16);
  l_uint8* data = nullptr;
  size_t size = 0;
  pixWriteMemJpeg(&data, &size, pix.get(), 75, 0);
  std::vector<std::uint8_t> b = Owned(data, size);
  // After the frame marker come a 2-byte length and a 1-byte precision, so height sits at marker +
  // 5 and width at marker + 7. That gives 20000 x 20000, or 400 megapixels.
  const size_t sof = Find(b, "\xFF\xC0", 2);
  Put16Be(b, sof + 5, 20000);  // height
  Put16Be(b, sof + 7, 20000);  // width
  return b;
}

std::vector<std::uint8_t> Png() {
  imaging::PixPtr pix = ColourPicture(16, 16);
  l_uint8* data = nullptr;
  size_t size = 0;
  pixWriteMemPng(&data, &size, pix.get(), 0);
  std::vector<std::uint8_t> b = Owned(data, size);
  // Find returns the offset of the chunk type. Width and height follow it at + 4 and + 8. The CRC
  // covers the type and the 13 data bytes (17 bytes) and is stored right after them. It is
  // recomputed so a reader reaches the size check instead of rejecting the chunk on a CRC
  // mismatch.
  const size_t ihdr = Find(b, "IHDR", 4);
  Put32Be(b, ihdr + 4, kClaimed);
  Put32Be(b, ihdr + 8, kClaimed);
  const uLong crc = crc32(0, b.data() + ihdr, 17);
  Put32Be(b, ihdr + 17, static_cast<std::uint32_t>(crc));
  return b;
}

std::vector<std::uint8_t> Gif(const std::string& scratch) {
  const std::string path = scratch + "lying.gif";
  WriteGif(path, {{16, 16}});
  std::vector<std::uint8_t> b = ReadBytes(path);
  // The logical screen width and height follow the 6-byte signature. 13 is the signature plus the
  // screen descriptor.
  Put16Le(b, 6, kClaimed);
  Put16Le(b, 8, kClaimed);
  size_t at = 13;
  // Bit 0x80 of the packed byte flags a global colour table of 3 << (n + 1) bytes. For example, n
  // = 1 skips 12 bytes.
  if (b.at(10) & 0x80) at += 3u << ((b[10] & 7) + 1);
  while (b.at(at) == 0x21) {  // extensions before the image
    // Skips the introducer and label, then each sub-block by its leading length, up to the 0 byte
    // that ends the extension.
    at += 2;
    while (b.at(at) != 0) at += b[at] + 1u;
    ++at;
  }
  if (b.at(at) != 0x2C) throw std::runtime_error("no image descriptor in fixture");
  // Past the 0x2C separator and the two 2-byte position fields, the image's own width and height
  // sit at + 5 and + 7.
  Put16Le(b, at + 5, kClaimed);
  Put16Le(b, at + 7, kClaimed);
  return b;
}

std::vector<std::uint8_t> WebP() {
  imaging::PixPtr pix = ColourPicture(16, 16);
  l_uint8* data = nullptr;
  size_t size = 0;
  pixWriteMemWebP(&data, &size, pix.get(), 80, 0);
  std::vector<std::uint8_t> b = Owned(data, size);
  const size_t vp8 = Find(b, "VP8 ", 4);
  // Frame tag (3 bytes) and start code (3 bytes), then 14-bit sizes.
  Put16Le(b, vp8 + 8 + 6, 16383);
  // Find throws if the encoder produced no lossy "VP8 " chunk. Past the 8-byte chunk header, width
  // and height are 14-bit values with 2 scale bits on top. 16383 fills the size and leaves the
  // scale at 0.
  Put16Le(b, vp8 + 8 + 8, 16383);
  return b;
}

std::vector<std::uint8_t> Bmp() {
  // A 14-byte file header and a 40-byte info header, then 16 zero bytes of pixels. The zero fill
  // leaves the compression field at 0, which is uncompressed. At 24 bits, 30000 rows of 90000
  // bytes would need 2.7 GB.
  std::vector<std::uint8_t> b(54 + 16, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32Le(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32Le(b, 10, 54);
  Put32Le(b, 14, 40);
  Put32Le(b, 18, kClaimed);
  Put32Le(b, 22, kClaimed);
  Put16Le(b, 26, 1);
  Put16Le(b, 28, 24);
  return b;
}

std::vector<std::uint8_t> Pnm() {
  // Binary RGB at maxval 255, followed by 16 bytes of grey 0x80, where 2.7 GB would be due.
  const std::string header = "P6\n30000 30000\n255\n";
  std::vector<std::uint8_t> b(header.begin(), header.end());
  b.resize(b.size() + 16, 0x80);
  return b;
}

std::vector<std::uint8_t> Jpeg2000(const std::string& scratch) {
  const std::string path = scratch + "lying.j2k";
  WriteJpeg2000(path, 16, 16, 8, false);
  std::vector<std::uint8_t> b = ReadBytes(path);
  // After the marker come Lsiz and Rsiz, 2 bytes each. That puts Xsiz, Ysiz, XOsiz, YOsiz, XTsiz
  // and YTsiz at + 6, + 10, + 14, + 18, + 22 and + 26. Setting the tile size to the claimed size
  // too makes one tile of 900 megapixels. The offsets are left as written.
  const size_t siz = Find(b, "\xFF\x51", 2);
  // Lsiz, Rsiz, then Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz.
  Put32Be(b, siz + 6, kClaimed);
  Put32Be(b, siz + 10, kClaimed);
  Put32Be(b, siz + 22, kClaimed);
  Put32Be(b, siz + 26, kClaimed);
  return b;
}

}  // namespace

std::vector<LyingFile> LyingFiles() {
  // Every builder reads its file back into a vector before returning, so the list holds no
  // reference to the scratch files.
  ScratchFolder scratch;
  const std::string dir = scratch.Path();
  return {
      {"tiff_rgb_deflate_strip", ".tif", Tiff(dir, 8, 3, COMPRESSION_ADOBE_DEFLATE, false)},
      {"tiff_rgb_deflate_tile", ".tif", Tiff(dir, 8, 3, COMPRESSION_ADOBE_DEFLATE, true)},
      {"tiff_grey_raw_strip", ".tif", Tiff(dir, 8, 1, COMPRESSION_NONE, false)},
      {"tiff_grey_lzw_strip", ".tif", Tiff(dir, 8, 1, COMPRESSION_LZW, false)},
      {"tiff_bilevel_g4_strip", ".tif", Tiff(dir, 1, 1, COMPRESSION_CCITTFAX4, false)},
      {"jpeg", ".jpg", Jpeg()},
      {"png", ".png", Png()},
      {"gif", ".gif", Gif(dir)},
      {"webp", ".webp", WebP()},
      {"bmp", ".bmp", Bmp()},
      {"pnm", ".ppm", Pnm()},
      {"jpeg2000", ".j2k", Jpeg2000(dir)},
  };
}

}  // namespace pixdoc::testing
