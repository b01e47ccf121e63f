/*
 * Prepares the encoder's input. CheckEncoderInput sorts a file by its header alone.
 * WriteBilevelBmp loads a frame, turns anything not already one sample of one bit into black and
 * white, and saves it as a BMP.
 */
#include "src/encode/work_bitmap.h"

#include "platform/imaging/image_view.h"
#include "platform/imaging/param_reader.h"

namespace pixdoc {
namespace {
// Threshold handed to ThresholdToBlackWhite, 128 of 255 as the header states.
constexpr int kBlackBelow = 128;
}  // namespace

BitmapCheck CheckEncoderInput(const std::string& path) {
  imaging::ParamReader reader;
  reader.Probe(path);
  if (reader.Aborted()) return BitmapCheck::Unreadable;
  const imaging::FrameParams& params = reader.Params();
  if (params.fileType == imaging::FileType::Unknown) return BitmapCheck::UnknownType;
  if (params.format == imaging::ImageFormat::Bmp && params.bitsPerSample == 1 &&
      params.samplesPerPixel == 1)
    return BitmapCheck::BilevelBmp;
  return BitmapCheck::NeedsConvert;
}

bool WriteBilevelBmp(const std::string& source, const std::string& bmpPath, bool& saved) {
  // Cleared first, so every early return leaves saved false.
  saved = false;
  imaging::ImageView view;
  if (!view.Load(source)) return false;
  imaging::FrameParams& params = view.LoadParams();
  if (params.bitsPerSample != 1 || params.samplesPerPixel != 1) {
    if (!view.ThresholdToBlackWhite(kBlackBelow)) return false;
    // The frame's parameters are made to describe the thresholded pixels before saving.
    params.bitsPerSample = 1;
    params.samplesPerPixel = 1;
  }
  saved = view.SaveBmp(bmpPath);
  // True once the frame loaded: a failed save shows only through saved.
  return true;
}

}  // namespace pixdoc
