// One source image file (every frame of it) to one PDF file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/image/page_recording.h"
#include "src/settings/conversion_settings.h"
#include "src/util/error.h"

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

// The images of one folder that become one PDF, in the run's order.
struct Volume {
  std::string folderPath;  // as the log names it
  std::vector<std::string> sources;
  // The pages of image `index` (0-based) of the volume made apart, if any.
  std::function<std::optional<PreparedPages>(int index, const std::string& source)>
      preparedPages;
};

// What follows the folder on the log's source line: + the number of images.
inline constexpr const char* kVolumeImageCount = " 图像数:";

// The failure of one image of a volume: the volume fails with the image's
// message, and names the image.
class VolumeImageFailure : public Error {
 public:
  VolumeImageFailure(std::string image, const std::string& message)
      : Error(message), image_(std::move(image)) {}
  [[nodiscard]] const std::string& Image() const { return image_; }

 private:
  std::string image_;
};

// Every page of every image of the volume, image after image, into one PDF
// at outputPath; each image starts a bookmark named after its file. The
// verdict and the seven log lines are those of an image, with the folder
// (+ kVolumeImageCount + the count) as the source and the sum of the
// images' sizes as the source size. Any image failing fails the volume
// (VolumeImageFailure): no PDF is written, an earlier one stays.
bool ConvertVolumeToPdf(const std::string& encoderPath, const std::string& ocrHelperPath,
                        const Volume& volume, const std::string& outputPath,
                        const ConversionSettings& settings, ImageLog& log);

}  // namespace pixdoc
