/*
 * Builds a three-page classic little-endian TIFF whose middle page is old-style JPEG, located only
 * by the interchange-format tags. libtiff writes pages 1 and 3. The bytes are then read back, and
 * the JPEG stream, the BitsPerSample array, the resolution rationals and finally page 2's
 * hand-written directory are appended. Page 1's next-directory link is repointed to the new
 * directory, and the new directory's own link takes page 1's old target, so the chain reads 1, 2,
 * 3. The InterchangePointer option decides which offset and length the tags carry.
 */
#include "tests/imaging/old_jpeg_tiff.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>
#include <tiffio.h>

#include "tests/imaging/fixture_images.h"

namespace pixdoc::testing {
namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, size_t at) {
  // The top byte is widened first, so the shift by 24 is done on an unsigned value.
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
         static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
// Put16 and Put32 append little-endian values at the end of the buffer. Put32At overwrites four
// bytes in place.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Put32At(std::vector<std::uint8_t>& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
void AlignToWord(std::vector<std::uint8_t>& b) {
  // TIFF offsets to values are kept on even (word) boundaries, so one pad byte is added after an
  // odd length.
  if (b.size() % 2 != 0) b.push_back(0);
}

// The colour picture as a baseline JFIF stream; libjpeg's defaults sample
// the chroma 2 x 2.
std::vector<std::uint8_t> BaselineJpeg(int width, int height) {
  imaging::PixPtr pix = ColourPicture(width, height);
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer with malloc, so it is freed with std::free once copied
  // into the vector.
  jpeg_mem_dest(&c, &data, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  // Unit 1 is dots per inch, matching the 150/1 rationals written for page 2's directory.
  c.density_unit = 1;
  c.X_density = c.Y_density = 150;
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      l_int32 r = 0, g = 0, b = 0;
      pixGetRGBPixel(pix.get(), x, y, &r, &g, &b);
      row[size_t(x) * 3] = static_cast<JSAMPLE>(r);
      row[size_t(x) * 3 + 1] = static_cast<JSAMPLE>(g);
      row[size_t(x) * 3 + 2] = static_cast<JSAMPLE>(b);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<std::uint8_t> bytes(data, data + size);
  jpeg_destroy_compress(&c);
  std::free(data);
  return bytes;
}

// One 12-byte directory entry. A SHORT value is written little-endian in the low half, so it lands
// in the entry's first two bytes. YCbCrSubSampling's two shorts 2, 2 become 2 | 2 << 16.
struct Entry {
  std::uint16_t tag, type;
  std::uint32_t count, value;  // SHORT values sit in the low half
};
constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5;

}  // namespace

OldJpegTiffFile MakeOldJpegTiff(const std::string& scratch, const OldJpegTiff& shape) {
  // Pages 1 and 3 by libtiff; page 2's directory is put between them.
  const std::string path = scratch + "old_jpeg_pages.tif";
  WriteTiff(path, {GeneratedPage(1, 1, 80, 40, 200), GeneratedPage(8, 3, 24, 12, 100)});
  std::vector<std::uint8_t> b = ReadBytes(path);
  std::remove(path.c_str());
  // The offsets below are read and written little-endian, so big-endian and BigTIFF files are
  // refused.
  if (b.size() < 8 || b[0] != 'I' || b[1] != 'I' || b[2] != 42)
    throw std::runtime_error("expected a little-endian classic TIFF");
  const std::uint32_t first = Le32(b, 4);
  // A directory is a 2-byte count, 12 bytes per entry, then the 4-byte next-directory offset. For
  // example, a first directory at 8 with 15 entries has its link at 8 + 2 + 180 = 190.
  const size_t link = first + 2 + size_t(b.at(first) | b.at(first + 1) << 8) * 12;
  const std::uint32_t third = Le32(b, link);

  OldJpegTiffFile file;
  file.stream = BaselineJpeg(shape.jpegWidth, shape.jpegHeight);
  AlignToWord(b);
  const auto streamAt = static_cast<std::uint32_t>(b.size());
  b.insert(b.end(), file.stream.begin(), file.stream.end());
  AlignToWord(b);
  const auto bitsAt = static_cast<std::uint32_t>(b.size());
  // Three 8s take 6 bytes, more than an entry's 4-byte value field, so they are stored out of
  // line. Two 150/1 rationals follow, for X and Y.
  for (int i = 0; i < 3; ++i) Put16(b, 8);
  const auto resolutionAt = static_cast<std::uint32_t>(b.size());
  for (int i = 0; i < 2; ++i) Put32(b, 150), Put32(b, 1);

  const std::uint32_t width = shape.claimedWidth ? shape.claimedWidth : std::uint32_t(shape.jpegWidth);
  const std::uint32_t height =
      shape.claimedHeight ? shape.claimedHeight : std::uint32_t(shape.jpegHeight);
  std::uint32_t offset = streamAt, length = static_cast<std::uint32_t>(file.stream.size());
  // The directory below follows the stream: its own size decides where the
  // file ends.
  std::vector<Entry> entries = {
      {254, kLong, 1, 2},              // NewSubfileType: a page
      {256, kLong, 1, width},          // ImageWidth
      {257, kLong, 1, height},         // ImageLength
      {258, kShort, 3, bitsAt},        // BitsPerSample 8, 8, 8
      {259, kShort, 1, 6},             // Compression: old-style JPEG
      {262, kShort, 1, 6},             // PhotometricInterpretation: YCbCr
      {277, kShort, 1, 3},             // SamplesPerPixel
      {282, kRational, 1, resolutionAt},
      {283, kRational, 1, resolutionAt + 8},
      {296, kShort, 1, 2},             // ResolutionUnit: inch
      {512, kShort, 1, 1},             // JPEGProc: baseline
  };
  // With Missing, tags 513 and 514 are left out entirely.
  const bool pointed = shape.pointer != InterchangePointer::Missing;
  if (pointed) {
    entries.push_back({513, kLong, 1, 0});  // JPEGInterchangeFormat, set below
    entries.push_back({514, kLong, 1, 0});  // JPEGInterchangeFormatLength
  }
  // Pushed after the optional 513 and 514 so the tags stay in ascending order, as TIFF directories
  // require.
  entries.push_back({530, kShort, 2, 2 | 2u << 16});  // YCbCrSubSampling 2, 2
  const auto directoryAt = static_cast<std::uint32_t>(b.size());
  // The directory's size is known before writing: with 14 entries, 2 + 168 + 4 = 174 bytes.
  // LengthPastTheEnd makes offset + length reach one byte past the end. OffsetPastTheEnd points 16
  // bytes beyond it.
  const std::uint32_t end = directoryAt + 2 + std::uint32_t(entries.size()) * 12 + 4;
  if (shape.pointer == InterchangePointer::LengthPastTheEnd) length = end - offset + 1;
  if (shape.pointer == InterchangePointer::OffsetPastTheEnd) offset = end + 16;
  Put16(b, static_cast<std::uint32_t>(entries.size()));
  // Each entry is taken by copy, so filling in 513 and 514 here leaves the list itself untouched.
  for (Entry e : entries) {
    if (e.tag == 513) e.value = offset;
    if (e.tag == 514) e.value = length;
    Put16(b, e.tag);
    Put16(b, e.type);
    Put32(b, e.count);
    Put32(b, e.value);
  }
  // The new directory continues to page 3, and page 1's link is then overwritten to point at the
  // new directory.
  Put32(b, third);
  Put32At(b, link, directoryAt);
  // Throws if the bytes written don't match the size computed before writing.
  if (b.size() != end) throw std::runtime_error("directory size miscounted");
  file.bytes = std::move(b);
  return file;
}

}  // namespace pixdoc::testing
