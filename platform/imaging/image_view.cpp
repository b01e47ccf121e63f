/*
 * Holds one decoded frame as a Leptonica bitmap with its load and save parameters, and runs loads,
 * conversions and saves on it. A load goes through a ParamReader, whose parameters then replace
 * the view's own; the frame index the view selected is passed in. Saves first write the load
 * resolutions into the bitmap so the writers record them. Most operations end in Finish, which
 * sets the aborted flag and the reason that Aborted() and AbortReason() report afterwards.
 */
#include "platform/imaging/image_view.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/imaging/frame_codecs.h"
#include "platform/imaging/jpeg2000_writer.h"
#include "platform/imaging/jpeg_codec.h"
#include "platform/imaging/param_reader.h"

namespace pixdoc::imaging {

ImageView::ImageView() { detail::QuietLibraries(); }

// Keeps frameIndex across the reset, so a Load after Clear still reads the frame chosen with
// SetFrameIndex.
void ImageView::Clear() {
  bitmap_.reset();
  const int index = load_.frameIndex;
  load_ = FrameParams{};
  load_.frameIndex = index;
  aborted_ = false;
  abortReason_.clear();
}

bool ImageView::Finish(bool ok, std::string reason) {
  aborted_ = !ok;
  abortReason_ = ok ? std::string() : std::move(reason);
  return ok;
}

bool ImageView::Load(const std::string& path) {
  ParamReader reader;
  reader.SetFrameIndex(load_.frameIndex);
  reader.Load(path);
  // The reader's parameters are taken even on failure, so the caller sees whatever the reader
  // filled in before it stopped.
  if (reader.Aborted()) {
    bitmap_.reset();
    load_ = reader.Params();
    return Finish(false, reader.AbortReason());
  }
  load_ = reader.Params();
  bitmap_ = reader.TakeBitmap(path, load_.frameIndex);
  return Finish(bitmap_ != nullptr);
}

bool ImageView::AdoptLoaded(ParamReader& reader, const std::string& path) {
  PixPtr pix = reader.TakeBitmap(path, load_.frameIndex);
  // Returns without Finish, leaving the bitmap, the parameters and the abort state as they were.
  if (!pix) return false;
  load_ = reader.Params();
  bitmap_ = std::move(pix);
  return Finish(true);
}

void ImageView::ConvertTo24Bit() {
  if (!bitmap_ || (pixGetDepth(bitmap_.get()) == 32 && pixGetSpp(bitmap_.get()) == 3)) return;
  try {
    // Leptonica packs a 32-bit pixel as 0xRRGGBB00, hence the shift by 8: a yellow paper 0xFFFF00
    // is passed as 0xFFFF0000. On failure the old bitmap stays.
    if (pixGetDepth(bitmap_.get()) == 1 && load_.twoColours) {
      // The page's own two colours, not black and white.
      PixPtr rgb(pixConvert1To32(nullptr, bitmap_.get(), load_.twoColours->paper << 8,
                                 load_.twoColours->ink << 8));
      if (!rgb) {
        Finish(false, detail::kOutOfMemory);
        return;
      }
      pixSetSpp(rgb.get(), 3);
      bitmap_ = std::move(rgb);
      return;
    }
    bitmap_ = detail::ToRgb(bitmap_.get());
  } catch (const detail::CodecFailure& failure) {
    Finish(false, failure.what());
  } catch (const std::bad_alloc&) {
    Finish(false, detail::kOutOfMemory);
  }
}

PIX* ImageView::BitmapWithResolution() {
  if (!bitmap_) return nullptr;
  // The resolutions go into the bitmap itself because the writers read them from there; WriteJpeg
  // takes its JFIF density from pixGetXRes and pixGetYRes.
  pixSetResolution(bitmap_.get(), detail::ResolutionOrDefault(load_.xResolution),
                   detail::ResolutionOrDefault(load_.yResolution));
  return bitmap_.get();
}

bool ImageView::SaveBmp(const std::string& path) {
  PIX* pix = BitmapWithResolution();
  return Finish(pix && pixWrite(path.c_str(), pix, IFF_BMP) == 0);
}

bool ImageView::SaveTiff(const std::string& path) {
  PIX* pix = BitmapWithResolution();
  if (!pix) return Finish(false);
  if (save_.tiffCompression == TiffCompression::CcittG4) {
    if (pixGetDepth(pix) != 1) return Finish(false);
    return Finish(pixWriteTiff(path.c_str(), pix, IFF_TIFF_G4, "w") == 0);
  }
  return Finish(pixWriteTiff(path.c_str(), pix, IFF_TIFF_LZW, "w") == 0);
}

bool ImageView::SaveJpeg(const std::string& path) {
  PIX* pix = BitmapWithResolution();
  if (!pix) return Finish(false);
  // A quality of 0 is written as 1 and one of 150 as 100.
  const int quality = std::clamp(save_.jpegQuality, 1, 100);
  if (pixGetDepth(pix) != 32) {
    PixPtr rgb(pixConvertTo32(pix));
    if (!rgb) return Finish(false);
    pixCopyResolution(rgb.get(), pix);
    return Finish(detail::WriteJpeg(rgb.get(), path, quality));
  }
  return Finish(detail::WriteJpeg(pix, path, quality));
}

bool ImageView::SaveJpeg2000(const std::string& path) {
  PIX* pix = BitmapWithResolution();
  return Finish(pix && detail::WriteJpeg2000(pix, path, save_.jpeg2000Rate));
}

}  // namespace pixdoc::imaging
