// One image of a run as a job that can be done in the run's own process or
// in a conversion worker, with the same record as its result.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/image/convert_image.h"
#include "src/run/image_record.h"
#include "src/settings/conversion_settings.h"

namespace pixdoc {

// The per-image conversion, replaceable so tests can qualify, disqualify or
// raise at will. Same contract as ConvertImageToPdf.
using ImageConverter = std::function<bool(
    const std::string& encoderPath, const std::string& ocrHelperPath,
    const std::string& sourcePath, const std::string& outputPath,
    const ConversionSettings& settings, ImageLog& log)>;

struct ImageJob {
  int index = 0;  // 1-based place in the run's image list
  std::string sourcePath;
  std::string outputPath;
  ConversionSettings settings;  // read for this image when it was handed out
  std::string encoderPath;
  std::string ocrHelperPath;
  // Pages of the image made apart (page_recording.h): empty folder, none.
  // With a folder, a job whose `page` is a frame (0-based) only prepares
  // that page there; the job of the image (page -1) takes the pages
  // prepared there and makes the rest.
  int page = -1;
  PreparedPages pages;
  // A folder's images made into one PDF (--pdf-per-folder): sourcePath is
  // then the folder, and a page job's image is its sourcePath as usual. The
  // pages of image k (0-based) of the volume are kept in pages.folder +
  // "<k>/".
  std::vector<std::string> volumeSources;
};

// What the prepared pages of `source` must have been made from: the program
// (its version and build), the source's path, size, modification and change
// times, device and inode, the settings and the helpers of `job`.
[[nodiscard]] std::string PreparedPagesKey(const ImageJob& job, const std::string& source);

// "yyyy-MM-dd hh:nn:ss" of now, as the run's log lines begin.
[[nodiscard]] std::string LogTimestamp();

// The first log line of image `index`, begun at `timestamp` (LogTimestamp).
[[nodiscard]] std::string ImageHeaderLine(const std::string& timestamp, int index);

// Converts the image and returns its record: the header line (time stamp
// and index) with the image log for a conversion that ended, or the header,
// message + " " + source + " 大小:" + size and "----------" for one that
// raised. Nothing when the conversion raised after the application began to
// end (os::IsTerminating): that failure is most likely the interruption
// itself, the image is simply not done and a later run converts it.
[[nodiscard]] std::optional<ImageRecord> ConvertImageJob(const ImageJob& job,
                                                         const ImageConverter& converter);

// A page job (page >= 0) ends with a record that has no lines: qualified
// when its page was prepared, failed when not; the run files neither.
// The job of an image whose pages were prepared removes their folder once
// it has ended (not when it was dropped: a resumed run takes them).

// The record of an image that failed with `message` without a conversion
// of its own to report it (refused by the run, or its worker died).
[[nodiscard]] ImageRecord FailedImageRecord(const ImageJob& job, const std::string& message);

// An image that ended as `ended` says but whose end the run could not keep
// (its journal could not be written): failed with `message`, in the lines
// of a failed image under the header it had.
[[nodiscard]] ImageRecord EndNotKeptRecord(const ImageRecord& ended, const std::string& message);

}  // namespace pixdoc
