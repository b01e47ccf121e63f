// Image files become image XObjects written at once to the output: the
// compressed data is copied as it is wherever PDF can carry it, so nothing
// is re-encoded and at most one image is in memory at a time.
#pragma once

#include <cmath>
#include <string>

#include "helpers/pdflib/image_file.h"
#include "helpers/pdflib/pdf_writer.h"

namespace pdflib {

struct ImportedImage {
  int object = 0;  // the XObject's object number
  int width = 0;   // pixels
  int height = 0;
  double xdpi = 0;  // 0 when the file carries no resolution
  double ydpi = 0;
};

// Resolutions kept in metric units (pixels per metre or centimetre) come
// back as 299.9994 for 300 dpi; a hundredth of a dot per inch is precision
// enough, and a page then gets exactly the size the image has at 300 dpi.
inline double RoundDpi(double dpi) { return std::round(dpi * 100) / 100; }

// Writes the whole of `file` as the data of one image stream with the
// dictionary entries `dict` (filter included): the route of every format
// that PDF carries as it is.
ImportedImage EmbedWholeFile(Writer& out, const ImageFile& file, const std::string& dict,
                             int width, int height, double xdpi, double ydpi,
                             const std::string& path);

// Each reads a file opened with its format's name as the kind and raises
// Failure with what is wrong with the file.
ImportedImage ImportJpeg(Writer& out, ImageFile& file);
ImportedImage ImportJpeg2000(Writer& out, ImageFile& file);
ImportedImage ImportTiff(Writer& out, ImageFile& file);
ImportedImage ImportJbig2(Writer& out, ImageFile& file);
ImportedImage ImportPng(Writer& out, ImageFile& file);

}  // namespace pdflib
