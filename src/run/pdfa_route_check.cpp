/*
 * Refuses, before any page is converted, PDF/A-1b settings that would put JPEG 2000 into the file.
 */
#include "src/run/pdfa_route_check.h"

#include "src/util/error.h"

namespace pixdoc {

void RequirePdfARoute(const ConversionSettings& settings) {
  if (settings.PdfA != PdfAConformance::A1b) return;
  if (settings.ColourToJpeg2000) throw Error(kPdfA1NoJpeg2000);
  if (settings.ColourMrc) throw Error(kPdfA1NoLayers);
}

}  // namespace pixdoc
