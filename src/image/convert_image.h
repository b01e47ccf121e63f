// One source image file (every frame of it) to one PDF file.
#pragma once

#include <string>
#include <vector>

#include "src/image/page_recording.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc {

using ImageLog = std::vector<std::string>;

// Refusal of a PDF path that names the source image itself (the same path,
// or the same file through a link), followed by the PDF path.
inline constexpr const char* kOutputIsSource = "输出文件不能是原图像!";

// Returns true when the PDF is not larger than the source (qualified).
// Raises pixdoc::Error with the message text on failure; appends the seven
// lines of the image log to `log`. The PDF appears at outputPath only when
// every page was converted; after a failure there is none (an earlier file
// of that name stays untouched) and the log gives its size as 0.
bool ConvertImageToPdf(const std::string& encoderPath, const std::string& ocrHelperPath,
                       const std::string& sourcePath, const std::string& outputPath,
                       const ConversionSettings& settings, ImageLog& log);

// While one lives, ConvertImageToPdf takes the pages prepared in `pages`
// (PrepareImagePage) that may be taken, and makes only the others itself.
// One at a time per process; `pages` must outlive it.
class UsingPreparedPages {
 public:
  explicit UsingPreparedPages(const PreparedPages& pages);
  ~UsingPreparedPages();
  UsingPreparedPages(const UsingPreparedPages&) = delete;
  UsingPreparedPages& operator=(const UsingPreparedPages&) = delete;
};

// Makes page `frame` of the source as ConvertImageToPdf would, and keeps it
// in `pages` for the conversion of the whole image to take. Raises what
// making the page raises (the conversion of the image then makes the page
// itself, and fails or not as it would have anyway).
void PrepareImagePage(const std::string& encoderPath, const std::string& ocrHelperPath,
                      const std::string& sourcePath, const std::string& outputPath,
                      const ConversionSettings& settings, int frame, const PreparedPages& pages);

}  // namespace pixdoc
