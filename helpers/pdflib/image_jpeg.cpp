// JPEG files travel as DCTDecode streams, byte for byte.
#include <cmath>
#include <cstring>
#include <vector>

#include "helpers/pdflib/image_file.h"
#include "helpers/pdflib/image_import.h"
#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {
namespace {

// Facts gathered while scanning marker segments up to the start of the scan. xdpi and ydpi stay 0
// when no usable resolution is found. jfifDensity records that a JFIF segment supplied them, so a
// later APP1 segment is not read for EXIF.
struct JpegHeader {
  int width = 0, height = 0, components = 0, precision = 0;
  bool adobe = false;
  double xdpi = 0, ydpi = 0;
  bool jfifDensity = false;
};

// Accepts the start-of-frame codes 0xC0 to 0xCF except the three excluded values, so those
// segments are skipped like any other.
bool IsFrameMarker(int m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// EXIF keeps resolution as rationals in the first IFD of an embedded TIFF.
void ReadExifResolution(const std::vector<unsigned char>& d, JpegHeader& h) {
  // Needs the six-byte "Exif" prefix plus the eight-byte TIFF header. Every offset below is
  // counted from t, the start of that header.
  if (d.size() < 14 || std::memcmp(d.data(), "Exif\0\0", 6) != 0) return;
  const unsigned char* t = d.data() + 6;
  const size_t n = d.size() - 6;
  // The first byte of the TIFF header picks the byte order: 'I' reads little-endian and anything
  // else big-endian.
  const bool little = t[0] == 'I';
  // Both readers return 0 instead of reading past the segment. An out-of-range offset therefore
  // gives a zero entry count or zero values, and no resolution is taken.
  auto u16 = [&](size_t at) -> uint32_t {
    if (at + 2 > n) return 0;
    return little ? (t[at] | (t[at + 1] << 8)) : Be16(t + at);
  };
  auto u32 = [&](size_t at) -> uint32_t {
    if (at + 4 > n) return 0;
    return little ? (uint32_t{t[at]} | (uint32_t{t[at + 1]} << 8) | (uint32_t{t[at + 2]} << 16) |
                     (uint32_t{t[at + 3]} << 24))
                  : Be32(t + at);
  };
  const size_t ifd = u32(4);
  const uint32_t count = u16(ifd);
  double x = 0, y = 0;
  uint32_t unit = 2;
  // Entries are 12 bytes each and follow the two-byte count. The cap of 512 and the bounds check
  // stop a huge or bad count early.
  for (uint32_t i = 0; i < count && i < 512; ++i) {
    const size_t e = ifd + 2 + size_t{i} * 12;
    if (e + 12 > n) break;
    const uint32_t tag = u16(e);
    // The entry's value field holds an offset to a numerator followed by a denominator. A zero
    // denominator gives 0, which the test below rejects.
    auto rational = [&]() {
      const size_t at = u32(e + 8);
      const uint32_t den = u32(at + 4);
      return den == 0 ? 0.0 : static_cast<double>(u32(at)) / den;
    };
    if (tag == 282) x = rational();
    if (tag == 283) y = rational();
    if (tag == 296) unit = u16(e + 8);
  }
  // Unit 2 keeps the values as they are, and unit 3 multiplies them by 2.54, so 118.11 becomes
  // about 300 dpi. Any other unit leaves h untouched.
  const double scale = unit == 3 ? 2.54 : (unit == 2 ? 1.0 : 0.0);
  if (x > 0 && y > 0 && scale > 0) {
    h.xdpi = x * scale;
    h.ydpi = y * scale;
  }
}

JpegHeader ReadJpegHeader(ImageFile& file) {
  JpegHeader h;
  unsigned char b[4];
  if (!file.ReadAt(0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) {
    file.Damaged("no JPEG start marker");
  }
  uint64_t at = 2;
  for (;;) {
    if (!file.ReadAt(at, b, 2)) file.Damaged("header ends before the image data");
    if (b[0] != 0xFF) file.Damaged("marker expected at offset " + std::to_string(at));
    const int marker = b[1];
    // A run of 0xFF bytes before a marker code is skipped one byte at a time.
    if (marker == 0xFF) {  // fill byte
      at += 1;
      continue;
    }
    at += 2;
    // These markers have no length field, so the scan moves straight on to the next marker.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9) file.Damaged("image ends before its frame header");
    if (!file.ReadAt(at, b, 2)) file.Damaged("header ends before the image data");
    // The length counts its own two bytes. A length of 16 gives 14 payload bytes in d, and the
    // next marker is read at at + 16.
    const uint32_t length = Be16(b);
    if (length < 2 || at + length > file.Size()) file.Damaged("marker segment runs past the end");
    std::vector<unsigned char> d(length - 2);
    if (!d.empty() && !file.ReadAt(at + 2, d.data(), d.size())) file.Damaged("cannot read header");
    // The start of scan ends the walk: the frame header must already have been seen, and nothing
    // after it is read.
    if (marker == 0xDA) {
      if (h.components == 0) file.Damaged("image data before the frame header");
      return h;
    }
    if (IsFrameMarker(marker)) {
      if (d.size() < 6) file.Damaged("frame header too short");
      // Frame payload: precision byte, then 16-bit height, 16-bit width and the component count.
      h.precision = d[0];
      h.height = static_cast<int>(Be16(&d[1]));
      h.width = static_cast<int>(Be16(&d[3]));
      h.components = d[5];
    } else if (marker == 0xE0 && d.size() >= 12 && std::memcmp(d.data(), "JFIF\0", 5) == 0) {
      const int units = d[7];
      const double x = Be16(&d[8]), y = Be16(&d[10]);
      // Units 0 gives only an aspect ratio and is ignored. Units 2 is scaled by 2.54. A resolution
      // is set here only when none has been found yet.
      if (units != 0 && x > 0 && y > 0 && h.xdpi == 0) {
        const double scale = units == 2 ? 2.54 : 1.0;
        h.xdpi = x * scale;
        h.ydpi = y * scale;
        h.jfifDensity = true;
      }
    } else if (marker == 0xE1) {
      // JFIF and EXIF both may carry a resolution; JFIF, when it has
      // one, is the one JPEG readers use.
      if (!h.jfifDensity) ReadExifResolution(d, h);
    } else if (marker == 0xEE && d.size() >= 12 && std::memcmp(d.data(), "Adobe", 5) == 0) {
      h.adobe = true;
    }
    at += length;
  }
}

}  // namespace

ImportedImage ImportJpeg(Writer& out, ImageFile& file) {
  const std::string& path = file.Path();
  const JpegHeader h = ReadJpegHeader(file);
  if (h.width <= 0 || h.height <= 0) file.Damaged("image size is zero or unknown");
  // Any precision other than 8, such as 12-bit samples, is refused with a Failure instead of being
  // embedded.
  if (h.precision != 8) {
    throw Failure("JPEG file '" + path + "' has " + std::to_string(h.precision) +
                  "-bit samples; PDF carries only 8-bit JPEG");
  }
  std::string dict = "/Subtype/Image/Width " + std::to_string(h.width) +
                     "/Height " + std::to_string(h.height) + "/BitsPerComponent 8";
  switch (h.components) {
    case 1: dict += "/ColorSpace/DeviceGray"; break;
    case 3: dict += "/ColorSpace/DeviceRGB"; break;
    case 4:
      dict += "/ColorSpace/DeviceCMYK";
      // Adobe's programs store CMYK inverted and mark it with APP14; the
      // Decode array turns it back.
      if (h.adobe) dict += "/Decode[1 0 1 0 1 0 1 0]";
      break;
    default:
      throw Failure("JPEG file '" + path + "' has " + std::to_string(h.components) +
                    " colour components; only 1, 3 and 4 are supported");
  }
  dict += "/Filter/DCTDecode";
  return EmbedWholeFile(out, file, dict, h.width, h.height, h.xdpi, h.ydpi, path);
}

// The stream's length is declared as the file size before copying starts, and the whole file is
// copied from offset 0. The object number is reserved first so it can be returned to the caller.
ImportedImage EmbedWholeFile(Writer& out, const ImageFile& file, const std::string& dict,
                             int width, int height, double xdpi, double ydpi,
                             const std::string& path) {
  ImportedImage image;
  image.object = out.Reserve();
  image.width = width;
  image.height = height;
  image.xdpi = RoundDpi(xdpi);
  image.ydpi = RoundDpi(ydpi);
  out.BeginStream(image.object, dict, file.Size());
  out.CopyFrom(file.Fd(), 0, file.Size(), path);
  out.EndStream();
  return image;
}

}  // namespace pdflib
