// The parameter reader: probes or loads one frame of an image file and keeps
// its parameters (and, after a load, its bitmap). Failures are not raised:
// they set the aborted indicator, which the caller inspects.
#pragma once

#include <string>

#include "platform/imaging/frame_params.h"
#include "platform/imaging/pix_ptr.h"

namespace pixdoc::imaging {

class ParamReader {
 public:
  ParamReader();

  // The frame the next Probe or Load reads (0-based).
  void SetFrameIndex(int index) { params_.frameIndex = index; }

  // Reads the parameters of the selected frame without decoding pixels.
  // A file whose format is not recognised is no failure: its file type stays
  // Unknown. A recognised file that cannot be read sets Aborted() and leaves
  // the type Unknown. An index beyond the last frame is accepted here (the
  // frame count tells); loading such a frame fails.
  void Probe(const std::string& path);

  // Probe, then decode the selected frame into the reader's bitmap.
  void Load(const std::string& path);

  bool Aborted() const { return aborted_; }
  // Why the last Probe or Load aborted, in the codec's words; empty when
  // it did not.
  const std::string& AbortReason() const { return abortReason_; }
  const FrameParams& Params() const { return params_; }

  // The bitmap of the last successful Load; null otherwise. Owned here.
  PIX* Bitmap() const { return bitmap_.get(); }

  // Hands over the bitmap when the last Load decoded frame `index` of `path`
  // (so a view need not decode the same frame again); null otherwise.
  PixPtr TakeBitmap(const std::string& path, int index);

 private:
  void Abort(std::string reason);

  FrameParams params_;
  bool aborted_ = false;
  std::string abortReason_;
  PixPtr bitmap_;
  std::string bitmapPath_;
  int bitmapFrame_ = -1;
};

}  // namespace pixdoc::imaging
