#include "convert/page_text_layer.h"

#include <cstdint>

#include <leptonica/allheaders.h>

#include "ocr/layout_document.h"
#include "ocr/ocr_runner.h"
#include "ocr/side_files.h"
#include "ocr/text_layer.h"
#include "os/message_pump.h"
#include "util/disk.h"
#include "util/error.h"
#include "util/paths.h"

namespace pixdoc {

std::string WithoutStatusCode(const std::string& report) {
  std::size_t at = 0;
  for (int dropped = 0; dropped < 2 && at < report.size(); ++dropped) {
    ++at;
    while (at < report.size() && (static_cast<unsigned char>(report[at]) & 0xC0) == 0x80) ++at;
  }
  return report.substr(at);
}

void AddPageTextLayer(const PageTextLayerInput& input) {
  os::PumpMessages();
  ocr::LayoutDocument document;
  // A document beside the source is the text of every one of its pages:
  // nothing is recognised.
  const std::string sideFile = ocr::SideDocumentPath(input.sourcePath);
  if (EntryExists(sideFile)) {
    document.Load(sideFile);
  } else {
    // The page image goes to the recogniser with the resolution the page
    // was sized with; glyph sizes are judged by it.
    PIX* page = input.view.Bitmap();
    if (page) pixSetResolution(page, input.resolution, input.resolution);
    std::string report;
    if (!ocr::RunOcr(page, "", true, false, FileNameOf(input.sourcePath, true),
                     input.ocrHelperPath, input.settings.OcrLanguage, &document, report)) {
      throw Error(kRecognitionFailed + WithoutStatusCode(report));
    }
  }
  if (!document.IsEmpty()) {
    ocr::PlaceOcrTextLayer(input.pdf, document,
                           static_cast<std::uint8_t>(input.settings.OcrLanguage),
                           input.settings.TextRed, input.resolution, input.verticalResolution,
                           input.pageHeight);
  }
  os::PumpMessages();
}

}  // namespace pixdoc
