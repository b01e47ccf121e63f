/*
 * Probe resets all state except the selected frame index and fills the parameters from the codecs;
 * Load probes, decodes and normalises the frame, then keeps the bitmap, keyed by path and frame,
 * for TakeBitmap. Codec failures and out-of-memory are caught and recorded through Abort rather
 * than raised.
 */
#include "platform/imaging/param_reader.h"

#include <new>
#include <utility>

#include "platform/imaging/frame_codecs.h"

namespace pixdoc::imaging {

ParamReader::ParamReader() { detail::QuietLibraries(); }

void ParamReader::Probe(const std::string& path) {
  bitmap_.reset();
  bitmapPath_.clear();
  bitmapFrame_ = -1;
  // A fresh FrameParams carries over only the frame index, so an index set by SetFrameIndex
  // survives each Probe.
  FrameParams fresh;
  fresh.frameIndex = params_.frameIndex;
  params_ = fresh;
  aborted_ = false;
  abortReason_.clear();
  try {
    detail::ProbeFrame(path, params_.frameIndex, params_);
  } catch (const detail::CodecFailure& failure) {
    Abort(failure.what());
    params_.fileType = FileType::Unknown;
  } catch (const std::bad_alloc&) {
    Abort(detail::kOutOfMemory);
    params_.fileType = FileType::Unknown;
  }
}

void ParamReader::Load(const std::string& path) {
  Probe(path);
  if (aborted_) return;
  try {
    if (params_.fileType == FileType::Unknown) throw detail::CodecFailure("unknown format");
    PixPtr pix = detail::NormaliseLoaded(detail::DecodeFrame(path, params_), params_,
                                         params_.twoColours);
    params_.width = pixGetWidth(pix.get());
    params_.height = pixGetHeight(pix.get());
    pixSetResolution(pix.get(), params_.xResolution, params_.yResolution);
    // The bitmap and its path and frame are stored only after every step has succeeded, so a
    // failed Load leaves no bitmap behind.
    bitmap_ = std::move(pix);
    bitmapPath_ = path;
    bitmapFrame_ = params_.frameIndex;
  } catch (const detail::CodecFailure& failure) {
    Abort(failure.what());
  } catch (const std::bad_alloc&) {
    Abort(detail::kOutOfMemory);
  }
}

void ParamReader::Abort(std::string reason) {
  aborted_ = true;
  abortReason_ = std::move(reason);
}

PixPtr ParamReader::TakeBitmap(const std::string& path, int index) {
  if (!bitmap_ || bitmapPath_ != path || bitmapFrame_ != index) return nullptr;
  // After the hand-over Bitmap() returns null, and a second call for the same path and frame also
  // gets null.
  bitmapPath_.clear();
  bitmapFrame_ = -1;
  return std::move(bitmap_);
}

}  // namespace pixdoc::imaging
