// Preparing a page image for recognition: image mode, content box, size
// limit and the minimum canvas, and the TIFF file the engine reads.
#pragma once

#include <string>

#include "platform/imaging/pix_ptr.h"
#include "src/ocr/page/content_box.h"

namespace pixdoc::ocr {

// Smallest canvas of a written page image: the engine reads small images
// poorly. The picture stays at the top-left, so word coordinates keep their
// meaning.
inline constexpr int kMinCanvasWidth = 500;
inline constexpr int kMinCanvasHeight = 750;

struct RecognizeOptions {
  // The image to recognise; the caller keeps it. Null: the first page of
  // imagePath is recognised.
  PIX* bitmap = nullptr;
  std::string imagePath;
  // Crop to the content box before recognition (modes "1" and "2" always do).
  bool contentBox = false;
  // Where the prepared image is written; empty: a new temporary name.
  std::string tempPath;
  // "0": the image as it is. "1": a black-and-white image is re-thresholded
  // and cleaned, any other becomes 24-bit colour. "2": a black-and-white
  // image becomes 24-bit colour, any other is thresholded and cleaned.
  std::string imageMode = "0";
  int threshold = 128;  // black-and-white threshold of modes "1" and "2"
  // 0: none; otherwise an image whose width or height reaches it is reduced
  // to fit a sizeLimit x sizeLimit square.
  int sizeLimit = 0;
  int languageIndex = 0;  // row of the OCR language list
};

struct PreparedPage {
  std::string engineFile;  // the TIFF file to recognise
  bool temporary = false;  // engineFile was written here and must be deleted
  double scale = 1;        // factor the image was resized by before recognition
  PixelBox box;            // the crop in source pixels; the whole image without one
  int width = 0;           // source image size before cropping or resizing
  int height = 0;
};

// Prepares the page of `options` and writes it to `tempPath` as TIFF when
// it had to be changed, always for a bitmap and for a file that is not a
// TIFF; otherwise the source file is recognised as it is. Raises
// pixdoc::Error of kind ImageUnreadable with the messages of the image
// loading: "图像信息获取失败!" + folder + name, "文件不存在!\r\n" + path,
// "未知的图像类型!\r\n" + path, "图像序号不能大于-1!\r\n" + path,
// "不是合法的图像文件!\r\n" + path; and of kind Other "图像保存失败!" +
// tempPath when the prepared image cannot be written (no partial file is
// left), or when a step of the preparation fails.
[[nodiscard]] PreparedPage PreparePage(const RecognizeOptions& options,
                                       const std::string& tempPath);

}  // namespace pixdoc::ocr
