// How a page is encoded: the decision table from the page's class and the
// settings, and the encoder values derived from the settings' factors.
#pragma once

#include <string>

#include "src/settings/conversion_settings.h"

namespace pixdoc {

enum class PageWriter {
  Jbig2ViaBmp,  // a BMP intermediate, then the JBIG2 encoder
  TiffG4,       // TIFF, CCITT Group 4
  Jpeg2000,     // JPEG 2000 at the JPEG 2000 rate
  Jpeg,         // JPEG at JpegQuality
};

struct PageRoute {
  PageWriter writer;
  const char* extension;   // of the temporary file: ".jb2", ".tif", ".jp2", ".jpg"
  const char* pdfImageType;  // "JBIG2", "TIFF", "JPEG2000", "JPEG"
};

// blackWhite: the page's class after normalisation.
PageRoute ChoosePageRoute(bool blackWhite, const ConversionSettings& settings);

// factor / 1000 (15 -> 0.015, 1000 -> 1.0).
double Jpeg2000Rate(int factor);

// 0.4 + factor * 0.5 / 1000 (0 -> 0.4, 1 -> 0.4005, 1000 -> 0.9).
double Jbig2Threshold(int bwFactor);

}  // namespace pixdoc
