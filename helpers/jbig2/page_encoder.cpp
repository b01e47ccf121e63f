/*
 * Builds the JBIG2 file for one page: page information from the bitmap's size and resolution, then
 * either the symbol-mode segments or one generic region over the whole page, then end of page and
 * end of file.
 */
#include "helpers/jbig2/page_encoder.h"

#include <cmath>

#include "helpers/jbig2/generic_region.h"
#include "helpers/jbig2/segment_writer.h"
#include "helpers/jbig2/symbol_mode.h"

namespace pixdoc::jbig2 {
namespace {

// Pixels per inch to pixels per metre, rounded; for example, 300 gives 11811, and 0 or a negative
// value writes 0.
uint32_t PpiToPpm(int ppi) {
  if (ppi <= 0) return 0;
  return static_cast<uint32_t>(std::lround(ppi / 0.0254));
}

}  // namespace

std::vector<uint8_t> EncodePage(const PageImage& page, const EncodeOptions& options) {
  const Bitmap& bitmap = page.bitmap;
  FileWriter file;
  PageInfo info;
  info.width = static_cast<uint32_t>(bitmap.Width());
  info.height = static_cast<uint32_t>(bitmap.Height());
  info.x_resolution = PpiToPpm(page.x_ppi);
  info.y_resolution = PpiToPpm(page.y_ppi);
  // Only generic mode marks the page as lossless.
  info.lossless = !options.symbol_mode;
  file.AddPageInformation(info);
  if (options.symbol_mode) {
    AddSymbolModeSegments(file, bitmap, options.threshold, options.verbose);
  } else {
    file.AddSegment(SegmentType::kImmediateGenericRegion, {}, 1, GenericRegionSegmentData(bitmap, 0, 0));
  }
  file.AddEndOfPage(1);
  file.AddEndOfFile();
  return file.Take();
}

}  // namespace pixdoc::jbig2
