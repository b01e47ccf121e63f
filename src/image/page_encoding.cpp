/*
 * Maps a page's class and the settings to its writer, temporary file extension and PDF image type,
 * and turns integer factors into encoder rates and thresholds.
 */
#include "src/image/page_encoding.h"

namespace pixdoc {

PageRoute ChoosePageRoute(bool blackWhite, const ConversionSettings& settings) {
  if (blackWhite) {
    if (settings.BwToJbig2) return {PageWriter::Jbig2ViaBmp, ".jb2", "JBIG2"};
    return {PageWriter::TiffG4, ".tif", "TIFF"};
  }
  if (settings.ColourToJpeg2000) return {PageWriter::Jpeg2000, ".jp2", "JPEG2000"};
  return {PageWriter::Jpeg, ".jpg", "JPEG"};
}

double Jpeg2000Rate(int factor) { return factor / 1000.0; }

double Jbig2Threshold(int bwFactor) { return 0.4 + bwFactor * 0.5 / 1000; }

}  // namespace pixdoc
