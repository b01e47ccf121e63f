// One source image file (every frame of it) to one PDF file.
#pragma once

#include <string>
#include <vector>

#include "src/settings/conversion_settings.h"

namespace pixdoc {

using ImageLog = std::vector<std::string>;

// Refusal of a PDF path that names the source image itself (the same path,
// or the same file through a link), followed by the PDF path.
inline constexpr const char* kOutputIsSource = "输出文件不能是原图像!";
// Refusal of a text file beside the PDF that would replace the layout
// document beside the source image or that document's text file, followed
// by the text file's path.
inline constexpr const char* kOutputIsSideFile = "输出文件不能是原图像的OCR文档!";

// Returns true when the PDF is not larger than the source (qualified).
// Raises pixdoc::Error with the message text on failure; appends the seven
// lines of the image log to `log`. The PDF appears at outputPath only when
// every page was converted; after a failure there is none (an earlier file
// of that name stays untouched) and the log gives its size as 0.
bool ConvertImageToPdf(const std::string& encoderPath, const std::string& ocrHelperPath,
                       const std::string& sourcePath, const std::string& outputPath,
                       const ConversionSettings& settings, ImageLog& log);

}  // namespace pixdoc
