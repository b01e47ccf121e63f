// The construction in the PDF: the background as a JPEG 2000 image covering
// the page; then, for each ink group, its mask as a stencil (an image mask,
// JBIG2-coded at the page's resolution). A group of one colour paints its
// stencil with that colour; otherwise its colour image is drawn with the
// stencil as its /Mask, so only the ink shows through. Both are plain PDF 1.3 drawing
// that every reader renders alike, needs no transparency group and keeps
// the mask's full resolution whatever the size of the colour image.
#include "src/image/mixed_raster_page.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imaging/image_view.h"
#include "src/encode/encode_jbig2.h"
#include "src/image/mixed_raster_layers.h"
#include "src/image/page_encoding.h"
#include "src/util/disk.h"
#include "src/util/error.h"

namespace pixdoc {
namespace {

std::string Decimal(double value) { return std::to_string(value); }

// The option list that places an image of `pixels` x `lines` over the whole
// page: its resolutions are those of the page scaled to its size.
std::string CoverPage(PIX* image, PIX* page, PageResolution dpi, bool adjustPage) {
  const double x = dpi.x * double(pixGetWidth(image)) / pixGetWidth(page);
  const double y = dpi.y * double(pixGetHeight(image)) / pixGetHeight(page);
  return std::string(adjustPage ? "adjustpage " : "") + "dpi={" + Decimal(x) + " " +
         Decimal(y) + "} fitmethod=meet";
}

void SaveJpeg2000(PIX* pix, double rate, const std::string& file) {
  DeleteFileRetry(file, {.onFailure = OnFailure::Raise});
  imaging::ImageView view;
  view.SaveParams().jpeg2000Rate = rate;
  if (!view.CopyBitmap(pix) || !view.SaveJpeg2000(file)) throw Error("图像保存失败!" + file);
}

// The mask through the JBIG2 encoder, under the rule of black-and-white
// pages: a symbol is only ever drawn as another where that changes nothing
// of how the page reads.
void EncodeMask(const MixedRasterPageInput& in, PIX* mask, const std::string& file) {
  const std::string bmp = in.files.Bmp();
  DeleteFileRetry(bmp, {.onFailure = OnFailure::Raise});
  try {
    imaging::ImageView view;
    if (!view.CopyBitmap(mask) || !view.SaveBmp(bmp)) throw Error("图像保存失败!" + bmp);
    EncodeJbig2(in.encoderPath, bmp, file, Jbig2Threshold(in.bwFactor));
  } catch (...) {
    DeleteFileRetry(bmp, {.onFailure = OnFailure::Raise});
    throw;
  }
  DeleteFileRetry(bmp, {.onFailure = OnFailure::Raise});
}

// Closes an image handle on every way out.
class PlacedImage {
 public:
  PlacedImage(PdfHandle pdf, const char* type, const std::string& file, const std::string& options)
      : pdf_(pdf), handle_(PdfLoadImage(pdf, type, file, options.empty() ? nullptr : options.c_str())) {}
  ~PlacedImage() { PdfApi().PDF_close_image(pdf_, handle_); }
  PlacedImage(const PlacedImage&) = delete;
  PlacedImage& operator=(const PlacedImage&) = delete;

  int Handle() const { return handle_; }
  void Fit(const std::string& options) { PdfApi().PDF_fit_image(pdf_, handle_, 0.0, 0.0, options.c_str()); }

 private:
  PdfHandle pdf_;
  int handle_;
};

}  // namespace

bool PlaceMixedRasterPage(const MixedRasterPageInput& in) {
  MixedRasterLayers layers = SeparateLayers(in.page, in.dpi.x);
  if (!layers.layered) return false;
  // Every file of the layers is made before anything is placed, so that a
  // page whose layers together are not smaller than the page made the
  // ordinary way can still go that way.
  const std::string backgroundFile = in.files.File(".bg.jp2");
  SaveJpeg2000(layers.background.get(), in.colourRate * kBackgroundRateShare, backgroundFile);
  std::uint64_t bytes = FileSize64(backgroundFile, {});
  std::vector<std::string> maskFiles, inkFiles;
  for (size_t k = 0; k < layers.inks.size(); ++k) {
    const InkLayer& group = layers.inks[k];
    maskFiles.push_back(in.files.File(".mask" + std::to_string(k) + ".jb2"));
    EncodeMask(in, group.mask.get(), maskFiles.back());
    bytes += FileSize64(maskFiles.back(), {});
    inkFiles.emplace_back();
    if (group.colours) {
      inkFiles.back() = in.files.File(".ink" + std::to_string(k) + ".jp2");
      SaveJpeg2000(group.colours.get(), in.colourRate * kForegroundRateShare, inkFiles.back());
      bytes += FileSize64(inkFiles.back(), {});
    }
  }
  if (in.ordinaryBytes && bytes >= in.ordinaryBytes()) return false;

  {
    PlacedImage background(in.pdf, "JPEG2000", backgroundFile, "");
    background.Fit(CoverPage(layers.background.get(), in.page, in.dpi, true));
  }
  const PdfEntryPoints& api = PdfApi();
  for (size_t k = 0; k < layers.inks.size(); ++k) {
    const InkLayer& group = layers.inks[k];
    PlacedImage mask(in.pdf, "JBIG2", maskFiles[k], "imagemask");
    if (group.colours) {
      PlacedImage ink(in.pdf, "JPEG2000", inkFiles[k], "masked=" + std::to_string(mask.Handle()));
      ink.Fit(CoverPage(group.colours.get(), in.page, in.dpi, false));
    } else {
      api.PDF_setcolor(in.pdf, "fill", "rgb", group.ink.r / 255.0, group.ink.g / 255.0,
                       group.ink.b / 255.0, 0.0);
      mask.Fit(CoverPage(group.mask.get(), in.page, in.dpi, false));
      // The text layer that may follow starts from the default colour.
      api.PDF_setcolor(in.pdf, "fill", "rgb", 0.0, 0.0, 0.0, 0.0);
    }
  }
  return true;
}

}  // namespace pixdoc
