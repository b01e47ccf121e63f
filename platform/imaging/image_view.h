// The image view: holds the pixels of one loaded frame, its load parameters
// (as the file describes the frame) and the save parameters used by the
// Save* operations. Failures set the aborted indicator and return false;
// nothing is raised.
//
// After a load the view holds a bilevel frame as 1 bit (1 = black) and every
// other frame as 24-bit RGB (alpha composited over white, 16-bit samples cut
// to their high byte).
#pragma once

#include <string>
#include <vector>

#include "platform/imaging/frame_params.h"
#include "platform/imaging/pix_ptr.h"

namespace pixdoc::imaging {

class ParamReader;

enum class TiffCompression { CcittG4, Lzw };

// The largest width or height a JPEG can have (libjpeg's limit); SaveJpeg
// fails for a larger bitmap.
inline constexpr int kJpegMaxSide = 65500;

struct SaveParams {
  int bitsPerSample = 8;
  int samplesPerPixel = 3;
  TiffCompression tiffCompression = TiffCompression::Lzw;
  int jpegQuality = 80;        // 0..100; 0 is written as 1, the lowest libjpeg takes
  double jpeg2000Rate = 0.015; // coded size / raw size; 0 or less writes lossless
};

class ImageView {
 public:
  ImageView();

  void Clear();
  void SetFrameIndex(int index) { load_.frameIndex = index; }

  // Loads the selected frame; false (and Aborted()) on failure.
  bool Load(const std::string& path);

  // Takes over the frame the reader decoded when it is the selected frame of
  // `path`, instead of decoding it again; false when the reader holds none.
  bool AdoptLoaded(ParamReader& reader, const std::string& path);

  bool Aborted() const { return aborted_; }
  // Why the last operation aborted, in the codec's words where it gave
  // some; empty otherwise.
  const std::string& AbortReason() const { return abortReason_; }
  // The load parameters (as the file describes the frame) and the save
  // parameters (how the Save* operations write it). Inside this class the
  // name SaveParams is the accessor, so the type is named with its namespace.
  FrameParams& LoadParams() { return load_; }
  const FrameParams& LoadParams() const { return load_; }
  imaging::SaveParams& SaveParams() { return save_; }

  // Makes the bitmap 24-bit RGB; only a bilevel bitmap changes, into its
  // two colours when the frame has them (LoadParams().twoColours), else
  // into black and white.
  void ConvertTo24Bit();

  bool SaveBmp(const std::string& path);
  // Compression from SaveParams(); CCITT G4 needs a bilevel bitmap.
  bool SaveTiff(const std::string& path);
  bool SaveJpeg(const std::string& path);
  bool SaveJpeg2000(const std::string& path);

  // The current bitmap, owned by the view; null when empty.
  PIX* Bitmap() const { return bitmap_.get(); }

  // Work for recognition. Each replaces the bitmap; false when empty.
  bool ThresholdToBlackWhite(int threshold);  // dark (luminance < threshold) becomes black
  bool RemoveIsolatedPixels();                // black pixels without a black 8-neighbour
  bool Resample(int width, int height);
  bool Crop(int x, int y, int width, int height);
  // Replaces the bitmap with a copy of `bitmap` (the caller keeps its own)
  // and takes its resolution when it has one; false when it is null or
  // cannot be copied.
  bool CopyBitmap(PIX* bitmap);
  // Makes the bitmap at least minWidth x minHeight; the picture keeps its
  // place at the top-left corner and the added area is white.
  bool ExtendCanvas(int minWidth, int minHeight);
  // Black pixels per column / per row of the bilevel bitmap (a colour bitmap
  // is thresholded at 128 for the count); empty when the view is empty.
  std::vector<int> ColumnDensity() const;
  std::vector<int> RowDensity() const;

 private:
  bool Finish(bool ok, std::string reason = {});
  PIX* BitmapWithResolution();

  FrameParams load_;
  imaging::SaveParams save_;
  PixPtr bitmap_;
  bool aborted_ = false;
  std::string abortReason_;
};

}  // namespace pixdoc::imaging
