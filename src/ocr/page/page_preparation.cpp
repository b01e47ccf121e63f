/*
 * Turns a recognition request into the TIFF file the engine reads. PreparePage probes or copies
 * the image and decides whether it must be decoded. It then crops the image to the content box,
 * shrinks it to the size limit, applies the image mode and writes it on a minimum canvas, in that
 * order. A TIFF source that needs none of these steps is handed to the engine unchanged, and only
 * a written file is marked temporary.
 */
#include "src/ocr/page/page_preparation.h"

#include <filesystem>
#include <system_error>

#include "platform/imaging/image_view.h"
#include "platform/imaging/param_reader.h"
#include "src/util/error.h"
#include "src/util/fit_scale.h"
#include "src/util/paths.h"

namespace pixdoc::ocr {
namespace {

// A view with no bitmap counts as not black-and-white, so ApplyImageMode sends it down the
// non-bilevel branch.
bool IsBilevel(const imaging::ImageView& view) {
  return view.Bitmap() != nullptr && pixGetDepth(view.Bitmap()) == 1;
}

// 0 when the view holds no bitmap, which makes ApplySizeLimit leave the image unresized.
int BitmapWidth(const imaging::ImageView& view) {
  return view.Bitmap() ? static_cast<int>(pixGetWidth(view.Bitmap())) : 0;
}

int BitmapHeight(const imaging::ImageView& view) {
  return view.Bitmap() ? static_cast<int>(pixGetHeight(view.Bitmap())) : 0;
}

// Used when a probe aborts, both in LoadFirstPage and for the file branch of PreparePage.
[[noreturn]] void RaiseUnreadableParams(const std::string& path) {
  throw Error("图像信息获取失败!" + FolderOf(path) + FileNameOf(path, true),
              ErrorKind::ImageUnreadable);
}

// The checks run in order: the path must be a regular file (an error while querying it counts as
// absent), the probe must finish, the type must be known and there must be a frame. Only then is
// the image loaded.
void LoadFirstPage(imaging::ImageView& view, const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw Error("文件不存在!\r\n" + path, ErrorKind::ImageUnreadable);
  }
  imaging::ParamReader probe;
  probe.Probe(path);
  if (probe.Aborted()) RaiseUnreadableParams(path);
  if (probe.Params().fileType == imaging::FileType::Unknown) {
    throw Error("未知的图像类型!\r\n" + path, ErrorKind::ImageUnreadable);
  }
  if (probe.Params().frameCount < 1) {
    throw Error("图像序号不能大于" + std::to_string(probe.Params().frameCount - 1) + "!\r\n" +
                    path,
                ErrorKind::ImageUnreadable);
  }
  // Only the first frame of a multi-page file is recognised.
  view.SetFrameIndex(0);
  if (!view.Load(path)) {
    throw Error("不是合法的图像文件!\r\n" + path, ErrorKind::ImageUnreadable);
  }
}

// Black and white at `threshold`, isolated pixels removed; written as
// CCITT Group 4.
void MakeCleanBilevel(imaging::ImageView& view, int threshold) {
  // If either step fails, an Error of kind Other is raised, with no path in its message.
  if (!view.ThresholdToBlackWhite(threshold) || !view.RemoveIsolatedPixels()) {
    throw Error("图像转换失败!");
  }
}

// Any mode other than "1" or "2", such as "0", leaves the pixels untouched. Example: in mode "2" a
// 1-bit scan becomes 24-bit colour, while a greyscale scan is thresholded at `threshold` and
// cleaned.
void ApplyImageMode(imaging::ImageView& view, const std::string& mode, int threshold) {
  if (mode == "1") {
    if (IsBilevel(view)) {
      MakeCleanBilevel(view, threshold);
    } else {
      view.ConvertTo24Bit();
    }
  } else if (mode == "2") {
    if (IsBilevel(view)) {
      view.ConvertTo24Bit();
    } else {
      MakeCleanBilevel(view, threshold);
    }
  }
}

// Reduces the work image to fit a limit x limit square when its width or
// height reaches the limit; returns the factor, 1 when it was not resized.
// The fit is taken from the image as it is now (after any crop), so that
// the factor maps the recognised pixels back exactly.
double ApplySizeLimit(imaging::ImageView& view, int limit) {
  const int width = BitmapWidth(view);
  const int height = BitmapHeight(view);
  // A limit of 0 or less, or an empty view, returns 1. Example: with limit 2000, an image of
  // 3000x2000 reaches the limit and is resampled, but one of 1999x1500 is left as it is.
  if (limit <= 0 || width <= 0 || height <= 0 || (width < limit && height < limit)) return 1;
  int newWidth = limit;
  int newHeight = limit;
  const double factor = FitScale(width, height, newWidth, newHeight);
  // A factor that is not positive, NaN included, leaves the image unresized.
  if (!(factor > 0)) return 1;
  if (!view.Resample(newWidth, newHeight)) throw Error("图像缩放失败!");
  return factor;
}

// A bilevel page is written at 1 bit per pixel with CCITT G4. Anything else is first made 24-bit
// and written as 8-bit RGB with LZW.
void WriteTiff(imaging::ImageView& view, const std::string& path) {
  if (IsBilevel(view)) {
    view.SaveParams().bitsPerSample = 1;
    view.SaveParams().samplesPerPixel = 1;
    view.SaveParams().tiffCompression = imaging::TiffCompression::CcittG4;
  } else {
    view.ConvertTo24Bit();
    view.SaveParams().bitsPerSample = 8;
    view.SaveParams().samplesPerPixel = 3;
    view.SaveParams().tiffCompression = imaging::TiffCompression::Lzw;
  }
  // If growing the canvas or saving fails, any partial file is removed, ignoring removal errors,
  // before raising.
  if (!view.ExtendCanvas(kMinCanvasWidth, kMinCanvasHeight) || !view.SaveTiff(path)) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw Error("图像保存失败!" + path);
  }
}

}  // namespace

// Modes "1" and "2" force a content-box crop, a decode and a rewrite. `convert` tracks whether the
// source file must be decoded, and `writeTemp` whether a temporary TIFF is produced.
PreparedPage PreparePage(const RecognizeOptions& options, const std::string& tempPath) {
  const bool modeConverts = options.imageMode == "1" || options.imageMode == "2";
  const bool contentBox = options.contentBox || modeConverts;
  bool writeTemp = modeConverts;
  bool convert = modeConverts;

  PreparedPage page;
  imaging::ImageView view;
  // A caller's bitmap is always copied and written to the temporary file, because Recognise reads
  // a file path.
  if (options.bitmap != nullptr) {
    if (!view.CopyBitmap(options.bitmap)) throw Error("图像加载失败!");
    page.width = BitmapWidth(view);
    page.height = BitmapHeight(view);
    writeTemp = true;
  } else {
    // For a file, only its header is probed at first, so an unchanged TIFF is never decoded.
    imaging::ParamReader probe;
    probe.Probe(options.imagePath);
    if (probe.Aborted()) RaiseUnreadableParams(options.imagePath);
    page.width = probe.Params().width;
    page.height = probe.Params().height;
    // Reaching the limit on either side forces a decode so the image can be shrunk.
    if (options.sizeLimit > 0 &&
        (page.width >= options.sizeLimit || page.height >= options.sizeLimit)) {
      convert = true;
    }
    // The engine reads TIFF pages only, and the content box needs the pixels.
    if (probe.Params().fileType != imaging::FileType::Tiff || contentBox) convert = true;
    if (convert) {
      LoadFirstPage(view, options.imagePath);
      // The size of the decoded first frame replaces the probed size.
      page.width = BitmapWidth(view);
      page.height = BitmapHeight(view);
      writeTemp = true;
    }
  }

  // Without a crop the box covers the whole image.
  page.box = PixelBox{0, 0, page.width, page.height};
  if (contentBox) {
    // The view is cropped here, before ApplySizeLimit measures it.
    page.box = CropToContentBox(view);
    if (page.box.left != 0 || page.box.top != 0 || page.box.right != page.width ||
        page.box.bottom != page.height) {
      writeTemp = true;
    }
  }

  if (writeTemp) {
    // `scale` stays 1 unless the size limit resized the image.
    page.scale = ApplySizeLimit(view, options.sizeLimit);
    ApplyImageMode(view, options.imageMode, options.threshold);
    WriteTiff(view, tempPath);
    page.engineFile = tempPath;
    page.temporary = true;
  } else {
    // The source file is recognised directly and not marked temporary, so it is never deleted.
    page.engineFile = options.imagePath;
  }
  return page;
}

}  // namespace pixdoc::ocr
