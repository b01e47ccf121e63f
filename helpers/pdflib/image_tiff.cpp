// TIFF files. Single-strip Group 4 data travels as CCITTFaxDecode without
// being decoded. Other bilevel data (Group 3, several strips, tiles, other
// codings) is decoded by libtiff and coded again as one Group 4 strip,
// because strips of CCITT data cannot simply be joined. Everything else is
// decoded and stored losslessly with Flate and a PNG predictor.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "helpers/pdflib/flate_image.h"
#include "helpers/pdflib/g4_encoder.h"
#include "helpers/pdflib/image_file.h"
#include "helpers/pdflib/image_import.h"
#include "helpers/pdflib/pdf_failure.h"
#include "helpers/pdflib/tiff_g4_header.h"
#include "helpers/pdflib/tiff_handle.h"

namespace pdflib {
namespace {

struct TiffFacts {
  uint32_t width = 0, height = 0;
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, compression = 1;
  uint16_t planar = PLANARCONFIG_CONTIG, fillOrder = FILLORDER_MSB2LSB, sampleFormat = 1;
  uint16_t extraSamples = 0, inkSet = INKSET_CMYK;
  uint32_t t6Options = 0;
  double xdpi = 0, ydpi = 0;
};

constexpr uint16_t kMostSamplesPerPixel = 8;

TiffFacts ReadFacts(TIFF* t, const std::string& path) {
  TiffFacts f;
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &f.width) ||
      !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &f.height) || f.width == 0 || f.height == 0 ||
      f.width > 0x7FFFFFFF || f.height > 0x7FFFFFFF) {
    throw Failure("TIFF file '" + path + "' holds no image (size missing or zero)");
  }
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &f.bps);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &f.spp);
  // Grey, RGB or CMYK with a few extra samples: anything wider is not a
  // page, and libtiff would size its row buffers from the claim alone.
  if (f.spp == 0 || f.spp > kMostSamplesPerPixel) {
    throw Failure("TIFF file '" + path + "' has " + std::to_string(f.spp) +
                  " samples per pixel, which is not supported");
  }
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &f.compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &f.planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &f.fillOrder);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &f.sampleFormat);
  TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &f.inkSet);
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &f.photometric)) {
    // Old bilevel writers leave it out; white-is-zero is the fax convention.
    f.photometric = f.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
  }
  uint16_t* extra = nullptr;
  uint16_t extraCount = 0;
  if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra)) f.extraSamples = extraCount;
  TIFFGetField(t, TIFFTAG_T6OPTIONS, &f.t6Options);
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &y) &&
      x > 0 && y > 0 && std::isfinite(x) && std::isfinite(y) && unit != RESUNIT_NONE) {
    const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    f.xdpi = x * scale;
    f.ydpi = y * scale;
  }
  return f;
}

std::string CcittParms(const TiffFacts& f, bool blackIs1) {
  std::string p = "/DecodeParms<</K -1/Columns " + std::to_string(f.width) + "/Rows " +
                  std::to_string(f.height);
  if (blackIs1) p += "/BlackIs1 true";
  return p + ">>";
}

std::string BilevelDict(const TiffFacts& f, bool blackIs1) {
  return "/Subtype/Image/Width " + std::to_string(f.width) + "/Height " +
         std::to_string(f.height) +
         "/ColorSpace/DeviceGray/BitsPerComponent 1/Filter/CCITTFaxDecode" +
         CcittParms(f, blackIs1);
}

// Copies one strip of Group 4 data as the image stream.
void WriteG4Strip(Writer& out, ImageFile& file, const TiffFacts& f, bool blackIs1,
                  bool lsbFirst, uint64_t offset, uint64_t length, ImportedImage& image) {
  image.object = out.Reserve();
  out.BeginStream(image.object, BilevelDict(f, blackIs1), length);
  if (lsbFirst) {
    // PDF reads bits most significant first.
    std::vector<unsigned char> data(static_cast<size_t>(length));
    if (!file.ReadAt(offset, data.data(), data.size())) file.Damaged("image data cut off");
    TIFFReverseBits(data.data(), static_cast<tmsize_t>(data.size()));
    out.WriteBytes(data.data(), data.size());
  } else {
    out.CopyFrom(file.Fd(), offset, length, file.Path());
  }
  out.EndStream();
}

// Checking Group 4 data with libtiff's decoder before passing it on costs
// a decode per page; it is asked for with PIXDOC_PDF_G4_CHECK=1 (pixdoc's
// own pages are written by our own coder and need no check).
bool CheckG4() {
  const char* flag = std::getenv("PIXDOC_PDF_G4_CHECK");
  return flag != nullptr && std::string(flag) == "1";
}

// Single-strip Group 4: the strip bytes are the CCITTFaxDecode stream. Only
// data libtiff decodes without complaint is passed on, since viewers are
// stricter than libtiff.
bool TryPassThrough(TiffHandle& tiff, ImageFile& file, const TiffFacts& f, Writer& out,
                    ImportedImage& image) {
  TIFF* t = tiff.Get();
  if (f.compression != COMPRESSION_CCITTFAX4 || f.bps != 1 || f.spp != 1 || TIFFIsTiled(t) ||
      TIFFNumberOfStrips(t) != 1 || (f.t6Options & GROUP4OPT_UNCOMPRESSED) != 0 ||
      (f.photometric != PHOTOMETRIC_MINISWHITE && f.photometric != PHOTOMETRIC_MINISBLACK)) {
    return false;
  }
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  if (!TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) ||
      !TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) || counts[0] == 0) {
    return false;
  }
  if (offsets[0] + counts[0] > file.Size()) {
    file.Damaged("image data runs past the end of the file");
  }
  if (CheckG4()) {
    tiff.Clear();
    std::vector<unsigned char> rows(static_cast<size_t>(TIFFStripSize(t)));
    if (TIFFReadEncodedStrip(t, 0, rows.data(), static_cast<tmsize_t>(rows.size())) < 0 ||
        !tiff.Errors().empty() || !tiff.Warnings().empty()) {
      return false;
    }
  }
  WriteG4Strip(out, file, f, f.photometric == PHOTOMETRIC_MINISBLACK,
               f.fillOrder == FILLORDER_LSB2MSB, offsets[0], counts[0], image);
  return true;
}

[[noreturn]] void DecodeFailed(const TiffHandle& tiff, const std::string& path) {
  throw Failure("TIFF file '" + path + "' cannot be decoded: " +
                (tiff.Errors().empty() ? std::string("damaged image data") : tiff.Errors()));
}

// Whole image as 8-bit RGBA, top row first; for every layout that has no
// direct route (tiles, separate planes, YCbCr, old JPEG ...).
std::vector<uint32_t> ReadRgba(TiffHandle& tiff, const TiffFacts& f, const std::string& path) {
  std::vector<uint32_t> rgba(size_t{f.width} * f.height);
  char message[1024] = "";
  if (!TIFFRGBAImageOK(tiff.Get(), message)) {
    throw Failure("TIFF file '" + path + "' has a layout that is not supported: " + message);
  }
  if (!TIFFReadRGBAImageOriented(tiff.Get(), f.width, f.height, rgba.data(), ORIENTATION_TOPLEFT,
                                 0)) {
    DecodeFailed(tiff, path);
  }
  return rgba;
}

void ImportBilevelDecoded(TiffHandle& tiff, const TiffFacts& f, const std::string& path,
                          Writer& out, ImportedImage& image) {
  TIFF* t = tiff.Get();
  const size_t stride = (f.width + 7) / 8;
  std::vector<unsigned char> rows(stride * f.height);
  const bool direct = !TIFFIsTiled(t) && f.bps == 1 && f.spp == 1 &&
                      (f.photometric == PHOTOMETRIC_MINISWHITE ||
                       f.photometric == PHOTOMETRIC_MINISBLACK);
  if (direct) {
    for (uint32_t y = 0; y < f.height; ++y) {
      if (TIFFReadScanline(t, rows.data() + stride * y, y, 0) < 0) DecodeFailed(tiff, path);
    }
    if (f.photometric == PHOTOMETRIC_MINISBLACK) {
      for (unsigned char& b : rows) b = static_cast<unsigned char>(~b);
    }
  } else {
    const std::vector<uint32_t> rgba = ReadRgba(tiff, f, path);
    for (uint32_t y = 0; y < f.height; ++y) {
      for (uint32_t x = 0; x < f.width; ++x) {
        if (TIFFGetR(rgba[size_t{y} * f.width + x]) < 128) {
          rows[stride * y + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
      }
    }
  }
  // Bits past the width must be white for the coder.
  if (f.width % 8 != 0) {
    const unsigned char keep = static_cast<unsigned char>(0xFF << (8 - f.width % 8));
    for (uint32_t y = 0; y < f.height; ++y) rows[stride * y + stride - 1] &= keep;
  }
  const std::vector<unsigned char> g4 = EncodeG4(rows, f.width, f.height);
  image.object = out.Reserve();
  out.BeginStream(image.object, BilevelDict(f, false), g4.size());
  out.WriteBytes(g4.data(), g4.size());
  out.EndStream();
}

// Colour space of the samples as libtiff gives them, or empty when there is
// no direct route.
std::string DirectColourSpace(TIFF* t, const TiffFacts& f, int& colours) {
  if (TIFFIsTiled(t) || f.sampleFormat != SAMPLEFORMAT_UINT) return "";
  if (f.planar != PLANARCONFIG_CONTIG && f.spp > 1) return "";
  if (f.compression == COMPRESSION_OJPEG || f.compression == COMPRESSION_JPEG) return "";
  const int extra = f.extraSamples;
  switch (f.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      if (f.spp - extra != 1 || (f.bps != 2 && f.bps != 4 && f.bps != 8 && f.bps != 16)) return "";
      colours = 1;
      return "/ColorSpace/DeviceGray";
    case PHOTOMETRIC_RGB:
      if (f.spp - extra != 3 || (f.bps != 8 && f.bps != 16)) return "";
      colours = 3;
      return "/ColorSpace/DeviceRGB";
    case PHOTOMETRIC_SEPARATED:
      if (f.inkSet != INKSET_CMYK || f.spp - extra != 4 || (f.bps != 8 && f.bps != 16)) return "";
      colours = 4;
      return "/ColorSpace/DeviceCMYK";
    case PHOTOMETRIC_PALETTE: {
      if (f.spp != 1 || (f.bps != 1 && f.bps != 2 && f.bps != 4 && f.bps != 8)) return "";
      uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) return "";
      const int entries = 1 << f.bps;
      // Some writers store 8-bit colour maps; 16-bit ones are the rule.
      bool eight = true;
      for (int i = 0; i < entries; ++i) {
        if (r[i] > 255 || g[i] > 255 || b[i] > 255) eight = false;
      }
      static const char kHex[] = "0123456789ABCDEF";
      std::string table;
      for (int i = 0; i < entries; ++i) {
        for (uint16_t v : {r[i], g[i], b[i]}) {
          const unsigned byte = eight ? v : v >> 8;
          table.push_back(kHex[byte >> 4]);
          table.push_back(kHex[byte & 15]);
        }
      }
      colours = 1;
      return "/ColorSpace[/Indexed/DeviceRGB " + std::to_string(entries - 1) + "<" + table + ">]";
    }
    default:
      return "";
  }
}

void ImportContinuous(TiffHandle& tiff, const TiffFacts& f, const std::string& path,
                      Writer& out, ImportedImage& image) {
  TIFF* t = tiff.Get();
  int colours = 0;
  const std::string space = DirectColourSpace(t, f, colours);
  image.object = out.Reserve();
  if (!space.empty()) {
    std::string extra;
    if (f.photometric == PHOTOMETRIC_MINISWHITE) extra = "/Decode[1 0]";
    FlateImageWriter writer(out, image.object, f.width, f.height, colours, f.bps, space + extra);
    const size_t inRow = static_cast<size_t>(TIFFScanlineSize64(t));
    std::vector<unsigned char> row(std::max(inRow, writer.RowBytes()));
    const int samples = f.spp;
    const int bytesPerSample = f.bps / 8;
    for (uint32_t y = 0; y < f.height; ++y) {
      if (TIFFReadScanline(t, row.data(), y, 0) < 0) DecodeFailed(tiff, path);
      if (samples != colours) {
        // Alpha and other extra samples are dropped; the colour stays exact.
        const size_t pixel = size_t(samples) * bytesPerSample, keep = size_t(colours) * bytesPerSample;
        for (uint32_t x = 0; x < f.width; ++x) {
          std::memmove(row.data() + x * keep, row.data() + x * pixel, keep);
        }
      }
      if (f.bps == 16) {
        // PDF samples are big-endian; libtiff gives them in host order.
        auto* s = reinterpret_cast<uint16_t*>(row.data());
        for (size_t i = 0; i < size_t{f.width} * colours; ++i) {
          s[i] = static_cast<uint16_t>((s[i] >> 8) | (s[i] << 8));
        }
      }
      writer.AddRow(row.data());
    }
    writer.Finish();
    return;
  }
  const std::vector<uint32_t> rgba = ReadRgba(tiff, f, path);
  FlateImageWriter writer(out, image.object, f.width, f.height, 3, 8, "/ColorSpace/DeviceRGB");
  std::vector<unsigned char> row(size_t{f.width} * 3);
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      const uint32_t p = rgba[size_t{y} * f.width + x];
      row[x * 3] = static_cast<unsigned char>(TIFFGetR(p));
      row[x * 3 + 1] = static_cast<unsigned char>(TIFFGetG(p));
      row[x * 3 + 2] = static_cast<unsigned char>(TIFFGetB(p));
    }
    writer.AddRow(row.data());
  }
  writer.Finish();
}

}  // namespace

ImportedImage ImportTiff(Writer& out, ImageFile& file) {
  const std::string& path = file.Path();
  if (!CheckG4()) {
    if (const auto g4 = FindSingleStripG4(file)) {
      TiffFacts f;
      f.width = g4->width;
      f.height = g4->height;
      ImportedImage image;
      image.width = static_cast<int>(g4->width);
      image.height = static_cast<int>(g4->height);
      image.xdpi = RoundDpi(g4->xdpi);
      image.ydpi = RoundDpi(g4->ydpi);
      WriteG4Strip(out, file, f, g4->minIsBlack, g4->lsbFirst, g4->offset, g4->length, image);
      return image;
    }
  }
  TiffHandle tiff(path, file.Fd());
  const TiffFacts f = ReadFacts(tiff.Get(), path);
  ImportedImage image;
  image.width = static_cast<int>(f.width);
  image.height = static_cast<int>(f.height);
  image.xdpi = RoundDpi(f.xdpi);
  image.ydpi = RoundDpi(f.ydpi);
  if (TryPassThrough(tiff, file, f, out, image)) return image;
  const bool bilevel = f.bps == 1 && f.spp == 1 && f.photometric != PHOTOMETRIC_PALETTE;
  if (bilevel) {
    ImportBilevelDecoded(tiff, f, path, out, image);
  } else {
    ImportContinuous(tiff, f, path, out, image);
  }
  return image;
}

}  // namespace pdflib
