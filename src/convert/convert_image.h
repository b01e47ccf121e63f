// One source image file (every frame of it) to one PDF file.
#pragma once

#include <string>
#include <vector>

#include "settings/conversion_settings.h"

namespace pixdoc {

using ImageLog = std::vector<std::string>;

// Returns true when the PDF is not larger than the source (qualified).
// Raises pixdoc::Error with the message text on failure; appends the seven
// lines of the image log to `log`.
bool ConvertImageToPdf(const std::string& encoderPath, const std::string& ocrHelperPath,
                       const std::string& sourcePath, const std::string& outputPath,
                       const ConversionSettings& settings, ImageLog& log);

}  // namespace pixdoc
