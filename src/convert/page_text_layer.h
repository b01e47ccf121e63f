// The text-layer step of a two-layer PDF, run for each page between placing
// the image and ending the page. The OCR subsystem installs it; the image
// conversion only calls it.
#pragma once

#include <functional>
#include <string>

#include "settings/conversion_settings.h"
#include "imaging/image_view.h"
#include "pdf/pdflib_binding.h"

namespace pixdoc {

struct PageTextLayerInput {
  PdfHandle pdf;                  // the page is open
  const std::string& ocrHelperPath;
  const std::string& sourcePath;
  int frameIndex;
  int pageHeight;                 // points
  const ConversionSettings& settings;
  imaging::ImageView& view;       // holds the normalised frame
};

using PageTextLayerStep = std::function<void(const PageTextLayerInput&)>;

// Installs (or, with an empty function, removes) the step. Process-wide.
void SetPageTextLayerStep(PageTextLayerStep step);

// Runs the installed step. Raises "双层pdf功能不可用!" when none is installed:
// a two-layer request is never silently answered with an image-only PDF.
void RunPageTextLayerStep(const PageTextLayerInput& input);

}  // namespace pixdoc
