// PNG files of 8-bit grey or RGB samples, not interlaced, travel as their
// own compressed rows: the zlib data of the IDAT chunks is a Flate stream
// whose rows begin with PNG's filter byte, which PDF decodes with the PNG
// predictors (Predictor 15). Nothing is decoded or coded again.
#include <cstring>

#include "helpers/pdflib/image_file.h"
#include "helpers/pdflib/image_import.h"
#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {
namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};

// dataLength is the sum of all IDAT lengths. It is declared as the stream length before the chunks
// are copied.
struct PngHeader {
  uint32_t width = 0, height = 0;
  int colours = 0;
  double xdpi = 0, ydpi = 0;
  uint64_t dataLength = 0;  // of all IDAT chunks
};

// body is the file offset of the chunk data, and next is the offset of the following chunk header.
struct Chunk {
  std::string type;
  uint64_t body = 0;
  uint32_t length = 0;
  uint64_t next = 0;
};

Chunk ReadChunk(ImageFile& file, uint64_t at) {
  unsigned char b[8];
  if (!file.ReadAt(at, b, 8)) file.Damaged("chunk header cut off at offset " + std::to_string(at));
  Chunk c;
  c.length = Be32(b);
  // A length above 0x7FFFFFFF counts as damage, which keeps the offset sums below small.
  if (c.length > 0x7FFFFFFF) file.Damaged("chunk length out of range");
  c.type.assign(reinterpret_cast<const char*>(b + 4), 4);
  c.body = at + 8;
  // The 8-byte header, the data and the 4-byte CRC follow one another. IHDR at offset 8 with
  // length 13 has body 16 and next 33.
  c.next = c.body + c.length + 4;  // with its CRC
  if (c.next > file.Size()) file.Damaged("chunk '" + c.type + "' runs past the end");
  return c;
}

// Walks the chunks from IHDR to IEND; `copy` is called for each IDAT.
template <typename Visit>
void WalkChunks(ImageFile& file, Visit&& visitData) {
  uint64_t at = 8;
  for (;;) {
    const Chunk c = ReadChunk(file, at);
    // Chunks are visited in file order, so the IDAT bodies join into one zlib stream.
    if (c.type == "IEND") return;
    if (c.type == "IDAT") visitData(c);
    at = c.next;
  }
}

PngHeader ReadPngHeader(ImageFile& file) {
  unsigned char start[8];
  if (!file.ReadAt(0, start, 8) || std::memcmp(start, kPngSignature, 8) != 0) {
    file.Damaged("no PNG signature");
  }
  const Chunk ihdr = ReadChunk(file, 8);
  unsigned char d[13];
  if (ihdr.type != "IHDR" || ihdr.length != 13 || !file.ReadAt(ihdr.body, d, 13)) {
    file.Damaged("the first chunk is no image header");
  }
  PngHeader h;
  h.width = Be32(d);
  h.height = Be32(d + 4);
  // The int range check keeps the casts to int in ImportPng exact.
  if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF) {
    file.Damaged("image size is zero or out of range");
  }
  const int depth = d[8], type = d[9];
  // IHDR byte 8 is the bit depth, 9 the colour type, 10 and 11 the compression and filter methods,
  // and 12 the interlace method.
  if (depth != 8 || (type != 0 && type != 2) || d[10] != 0 || d[11] != 0) {
    throw Failure("PNG file '" + file.Path() + "' is not of 8-bit grey or RGB samples (depth " +
                  std::to_string(depth) + ", colour type " + std::to_string(type) +
                  "); only those travel as they are");
  }
  if (d[12] != 0) {
    throw Failure("PNG file '" + file.Path() + "' is interlaced; only plain rows travel as they are");
  }
  h.colours = type == 0 ? 1 : 3;
  uint64_t at = ihdr.next;
  for (;;) {
    const Chunk c = ReadChunk(file, at);
    if (c.type == "IEND") break;
    // Only the lengths are summed here; the bytes are copied in a second walk by ImportPng.
    if (c.type == "IDAT") h.dataLength += c.length;
    if (c.type == "pHYs" && c.length == 9) {
      unsigned char p[9];
      // pHYs holds x and y pixels per unit, then a unit byte, where 1 means metre. For example,
      // 11811 × 0.0254 ≈ 300 dpi. Other units are ignored.
      if (file.ReadAt(c.body, p, 9) && p[8] == 1 && Be32(p) > 0 && Be32(p + 4) > 0) {
        h.xdpi = Be32(p) * 0.0254;
        h.ydpi = Be32(p + 4) * 0.0254;
      }
    }
    at = c.next;
  }
  if (h.dataLength == 0) file.Damaged("no image data");
  return h;
}

}  // namespace

ImportedImage ImportPng(Writer& out, ImageFile& file) {
  const std::string& path = file.Path();
  const PngHeader h = ReadPngHeader(file);
  const std::string columns = std::to_string(h.width), colours = std::to_string(h.colours);
  // Colors, BitsPerComponent and Columns repeat IHDR's values so the predictor knows each row's
  // size: width × colours bytes after the filter byte.
  const std::string dict =
      "/Subtype/Image/Width " + columns + "/Height " + std::to_string(h.height) +
      (h.colours == 1 ? "/ColorSpace/DeviceGray" : "/ColorSpace/DeviceRGB") +
      "/BitsPerComponent 8/Filter/FlateDecode/DecodeParms<</Predictor 15/Colors " + colours +
      "/BitsPerComponent 8/Columns " + columns + ">>";
  ImportedImage image;
  image.object = out.Reserve();
  image.width = static_cast<int>(h.width);
  image.height = static_cast<int>(h.height);
  image.xdpi = RoundDpi(h.xdpi);
  image.ydpi = RoundDpi(h.ydpi);
  // The declared length must equal what the WalkChunks copy writes. Both come from the same IDAT
  // chunks read twice from the file.
  out.BeginStream(image.object, dict, h.dataLength);
  WalkChunks(file, [&](const Chunk& c) { out.CopyFrom(file.Fd(), c.body, c.length, path); });
  out.EndStream();
  return image;
}

}  // namespace pdflib
