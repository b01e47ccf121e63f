// JPEG 2000 files (JP2 or a bare codestream) travel as JPXDecode streams,
// byte for byte.
#include <cmath>
#include <cstring>

#include "helpers/pdflib/image_file.h"
#include "helpers/pdflib/image_import.h"
#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {
namespace {

// codestream is true when the file begins directly with the codestream. Such a file has no JP2
// boxes, so its colour space and resolution come from nowhere.
struct Jpeg2000Header {
  int width = 0, height = 0, components = 0;
  double xdpi = 0, ydpi = 0;
  bool codestream = false;
};

constexpr unsigned char kJp2Signature[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};

// SIZ is the first marker segment after SOC.
void ReadSiz(ImageFile& file, uint64_t at, Jpeg2000Header& h) {
  unsigned char s[42];
  // Reads the codestream-start and SIZ markers together with SIZ's fixed fields, through the
  // component count at byte 40.
  if (!file.ReadAt(at, s, sizeof s) || Be16(s) != 0xFF4F || Be16(s + 2) != 0xFF51) {
    file.Damaged("no codestream size marker");
  }
  const uint32_t xsiz = Be32(s + 8), ysiz = Be32(s + 12), xo = Be32(s + 16), yo = Be32(s + 20);
  // The image extent is the reference-grid size minus the image offset; for example, Xsiz 1100
  // with XOsiz 100 gives 1000 columns. Zero and anything beyond int range are rejected.
  if (xsiz <= xo || ysiz <= yo || xsiz - xo > 0x7FFFFFFF || ysiz - yo > 0x7FFFFFFF) {
    file.Damaged("image size is zero or out of range");
  }
  h.width = static_cast<int>(xsiz - xo);
  h.height = static_cast<int>(ysiz - yo);
  h.components = static_cast<int>(Be16(s + 40));
}

// Resolution boxes hold pixels per metre as N / D * 10^E.
double BoxResolution(const unsigned char* p) {
  // The exponent byte is signed. For example, N 11811, D 1, E 0 gives 11811 pixels per metre ×
  // 0.0254 ≈ 300 dpi. A zero denominator gives 0, which callers treat as no resolution.
  const double n = Be16(p), d = Be16(p + 2);
  const int e = static_cast<signed char>(p[4]);
  if (d == 0) return 0;
  return n / d * std::pow(10.0, e) * 0.0254;
}

void ReadResolutionBox(const unsigned char* b, size_t n, Jpeg2000Header& h, bool capture) {
  if (n < 10) return;
  // The box holds the vertical numerator and denominator, then the horizontal ones, then the
  // vertical and horizontal exponents. These lines regroup them as N, D, E for each axis.
  const unsigned char vr[5] = {b[0], b[1], b[2], b[3], b[8]};
  const unsigned char hr[5] = {b[4], b[5], b[6], b[7], b[9]};
  const double y = BoxResolution(vr), x = BoxResolution(hr);
  // A capture box always overwrites, while a display box fills only an empty value. Capture
  // therefore wins whichever order the two boxes come in.
  if (x > 0 && y > 0 && (capture || h.xdpi == 0)) {
    h.xdpi = x;
    h.ydpi = y;
  }
}

// Walks a list of boxes between `at` and `end`, descending into jp2h and res.
void WalkBoxes(ImageFile& file, uint64_t at, uint64_t end, Jpeg2000Header& h, int depth) {
  while (at + 8 <= end) {
    const Jp2Box box = ReadJp2Box(file, at, end);
    const std::string& type = box.type;
    const uint64_t body = box.body, size = box.size;
    if (type == "jp2h" || type == "res ") {
      // Nesting deeper than three levels is skipped, which bounds the recursion on damaged files.
      if (depth < 3) WalkBoxes(file, body, body + size, h, depth + 1);
    } else if (type == "ihdr" && size >= 14) {
      unsigned char d[14];
      if (!file.ReadAt(body, d, 14)) file.Damaged("image header cut off");
      h.height = static_cast<int>(Be32(d));
      h.width = static_cast<int>(Be32(d + 4));
      h.components = static_cast<int>(Be16(d + 8));
    } else if ((type == "resc" || type == "resd") && size >= 10) {
      unsigned char d[10];
      if (file.ReadAt(body, d, 10)) ReadResolutionBox(d, 10, h, type == "resc");
    } else if (type == "jp2c" && depth == 0) {
      Jpeg2000Header fromCodestream;
      ReadSiz(file, body, fromCodestream);
      if (h.width == 0) {
        h.width = fromCodestream.width;
        h.height = fromCodestream.height;
        h.components = fromCodestream.components;
      }
      return;
    }
    at = box.next;
  }
}

Jpeg2000Header ReadJpeg2000Header(ImageFile& file) {
  Jpeg2000Header h;
  unsigned char start[12];
  if (!file.ReadAt(0, start, 4)) file.Damaged("file too short");
  // A first marker of 0xFF4F means a bare codestream; otherwise the twelve-byte JP2 signature must
  // match.
  if (Be16(start) == 0xFF4F) {
    h.codestream = true;
    ReadSiz(file, 0, h);
    return h;
  }
  if (!file.ReadAt(0, start, 12) || std::memcmp(start, kJp2Signature, 12) != 0) {
    file.Damaged("neither a JP2 signature nor a codestream start");
  }
  WalkBoxes(file, 12, file.Size(), h, 0);
  return h;
}

}  // namespace

ImportedImage ImportJpeg2000(Writer& out, ImageFile& file) {
  const std::string& path = file.Path();
  const Jpeg2000Header h = ReadJpeg2000Header(file);
  if (h.width <= 0 || h.height <= 0) file.Damaged("image size is zero or unknown");
  std::string dict = "/Subtype/Image/Width " + std::to_string(h.width) +
                     "/Height " + std::to_string(h.height);
  if (h.codestream) {
    // A bare codestream carries no colour space of its own, so the
    // dictionary supplies one from the number of components.
    switch (h.components) {
      case 1: dict += "/ColorSpace/DeviceGray"; break;
      case 3: dict += "/ColorSpace/DeviceRGB"; break;
      case 4: dict += "/ColorSpace/DeviceCMYK"; break;
      default:
        throw Failure("JPEG2000 file '" + path + "' has " + std::to_string(h.components) +
                      " components; a bare codestream needs 1, 3 or 4");
    }
  }
  // For JP2 files no /ColorSpace is added, so the dictionary names only size and filter.
  dict += "/Filter/JPXDecode";
  return EmbedWholeFile(out, file, dict, h.width, h.height, h.xdpi, h.ydpi, path);
}

}  // namespace pdflib
