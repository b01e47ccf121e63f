// One source image to one PDF: every frame becomes a page, re-encoded in the
// format its class and the settings choose, sized from its pixels and
// resolutions; afterwards the PDF's size is judged against the
// source's and the image log is written.
//
// What a conversion creates is held by owners declared in the order of
// creation, so whatever way the conversion leaves, they are released
// innermost first: document and library object, the hidden file the PDF is
// written to, parameter reader, temporary files; then the verdict is taken;
// the view goes last.
//
// A PDF appears under its name only complete: a conversion that fails
// leaves no PDF and keeps an earlier one of that name as it was.
#include "src/image/convert_image.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/image_view.h"
#include "platform/imaging/param_reader.h"
#include "platform/os/message_pump.h"
#include "src/encode/encode_jbig2.h"
#include "src/image/colour_description.h"
#include "src/image/image_class.h"
#include "src/image/image_log.h"
#include "src/image/mixed_raster_page.h"
#include "src/image/page_encoding.h"
#include "src/image/page_geometry.h"
#include "src/image/page_deskew.h"
#include "src/image/page_text_layer.h"
#include "src/image/page_turn.h"
#include "src/image/pdf_document.h"
#include "src/image/pdf_library_path.h"
#include "src/image/read_frame_params.h"
#include "src/image/same_file.h"
#include "src/image/staged_output.h"
#include "src/image/work_files.h"
#include "src/pdf/pdflib_binding.h"
#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/paths.h"
#include "src/util/temp_files.h"

namespace pixdoc {
namespace {

// The view that holds the frame being converted. It outlives everything
// else of the conversion, since the image log reads the last frame's
// parameters from it; clearing it at the end never raises.
class ConversionView {
 public:
  ConversionView() = default;
  ~ConversionView() {
    try {
      view_.Clear();
    } catch (...) {
    }
  }
  ConversionView(const ConversionView&) = delete;
  ConversionView& operator=(const ConversionView&) = delete;

  imaging::ImageView& operator*() { return view_; }

 private:
  imaging::ImageView view_;
};

// What every page of one conversion works with.
struct Conversion {
  const std::string& encoderPath;
  const std::string& ocrHelperPath;
  const std::string& sourcePath;
  const ConversionSettings& settings;
  imaging::ImageView& view;
  imaging::ParamReader& reader;
  WorkFiles& files;
  PdfHandle pdf;
  // With ColourMrc: for each page so far, whether it went in layers.
  std::vector<bool>& layeredPages;
  std::vector<int>& pageTurns;  // of the pages made so far
  // With Deskew: the angle each page so far was turned by.
  std::vector<double>& pageAngles;
};

void MakeTwentyFourBit(imaging::ImageView& view) {
  view.ConvertTo24Bit();
  view.LoadParams().bitsPerSample = 8;
  view.LoadParams().samplesPerPixel = 3;
}

// Turns every frame that is not black-and-white (and, with BwAsColour,
// every frame) into 24-bit RGB, and says whether the page is black-and-white.
bool NormaliseFrame(imaging::ImageView& view, const ConversionSettings& settings) {
  const imaging::FrameParams& params = view.LoadParams();
  if (!IsBlackWhite(params.bitsPerSample, params.samplesPerPixel)) MakeTwentyFourBit(view);
  if (settings.BwAsColour && IsBlackWhite(params.bitsPerSample, params.samplesPerPixel)) {
    MakeTwentyFourBit(view);
  }
  return IsBlackWhite(params.bitsPerSample, params.samplesPerPixel);
}

// The save parameters every page sets, whatever route it takes.
void SetSaveParams(imaging::ImageView& view, const ConversionSettings& settings) {
  imaging::SaveParams& save = view.SaveParams();
  save.bitsPerSample = view.LoadParams().bitsPerSample;
  save.samplesPerPixel = view.LoadParams().samplesPerPixel;
  save.jpegQuality = settings.JpegQuality;
  // Only a page with one sample per pixel takes GrayFactor, and after the
  // normalisation only black-and-white pages have one sample; they take no
  // rate. Grey sources therefore go at ColourFactor.
  save.jpeg2000Rate = Jpeg2000Rate(view.LoadParams().samplesPerPixel == 1
                                       ? settings.GrayFactor
                                       : settings.ColourFactor);
}

// The BMP intermediate exists only while the encoder runs: it is removed
// afterwards also when saving or encoding raised.
void WriteJbig2Page(Conversion& c, const std::string& tempFile) {
  const std::string bmp = c.files.Bmp();
  DeleteFileRetry(bmp, {.onFailure = OnFailure::Raise});
  try {
    if (!c.view.SaveBmp(bmp)) throw Error("图像保存失败!" + bmp);
    EncodeJbig2(c.encoderPath, bmp, tempFile, Jbig2Threshold(c.settings.BwFactor));
  } catch (...) {
    DeleteFileRetry(bmp, {.onFailure = OnFailure::Raise});
    throw;
  }
  DeleteFileRetry(bmp, {.onFailure = OnFailure::Raise});
}

// Said before trying: the JPEG format cannot hold a side this long at all.
void RefuseOversizedJpeg(imaging::ImageView& view, const std::string& tempFile) {
  PIX* pix = view.Bitmap();
  const bool tooLong = pix && (pixGetWidth(pix) > imaging::kJpegMaxSide ||
                               pixGetHeight(pix) > imaging::kJpegMaxSide);
  if (tooLong) {
    throw Error("图像保存失败!" + tempFile + " JPEG图像的宽度和高度不能超过" +
                std::to_string(imaging::kJpegMaxSide) + "像素");
  }
}

// Writes the normalised frame to the temporary file of its route.
std::string WritePageFile(Conversion& c, bool blackWhite, const PageRoute& route) {
  imaging::ImageView& view = c.view;
  if (blackWhite) view.SaveParams().tiffCompression = imaging::TiffCompression::CcittG4;
  const std::string tempFile = c.files.File(route.extension);
  DeleteFileRetry(tempFile, {.onFailure = OnFailure::Raise});
  bool saved = true;
  switch (route.writer) {
    case PageWriter::Jbig2ViaBmp:
      WriteJbig2Page(c, tempFile);
      break;
    case PageWriter::TiffG4:
      saved = view.SaveTiff(tempFile);
      break;
    case PageWriter::Jpeg2000:
      saved = view.SaveJpeg2000(tempFile);
      break;
    case PageWriter::Jpeg:
      RefuseOversizedJpeg(view, tempFile);
      saved = view.SaveJpeg(tempFile);
      break;
  }
  if (!saved) throw Error("图像保存失败!" + tempFile);
  return tempFile;
}

// Loads frame `frame` of the source into the view.
void LoadFrame(Conversion& c, int frame) {
  imaging::ImageView& view = c.view;
  view.Clear();
  view.SetFrameIndex(frame);
  // ReadFrameParams already decoded a JPEG frame; take it rather than decode again.
  if (!view.AdoptLoaded(c.reader, c.sourcePath)) view.Load(c.sourcePath);
  if (view.Aborted()) throw Error("图像加载失败!" + c.sourcePath);
}

// The resolutions of the frame in the view, as its page is sized.
PageResolution ViewResolution(const imaging::ImageView& view) {
  return PageResolutionOf(view.LoadParams().xResolution, view.LoadParams().yResolution);
}

// Places the page file on the open page at the view's resolutions, both
// named: the page file's own resolution fields are not relied on, and a fax
// page's height follows its vertical resolution. The image handle is closed
// also when fitting failed.
void PlacePageImage(Conversion& c, const PageRoute& route, const std::string& tempFile) {
  const PdfEntryPoints& api = PdfApi();
  const int image = PdfLoadImage(c.pdf, route.pdfImageType, tempFile, nullptr);
  const PageResolution dpi = ViewResolution(c.view);
  const std::string fit = "adjustpage dpi={" + std::to_string(dpi.x) + " " +
                          std::to_string(dpi.y) + "} fitmethod=meet";
  api.PDF_fit_image(c.pdf, image, 0.0, 0.0, fit.c_str());
  api.PDF_close_image(c.pdf, image);
}

// Everything that happens inside the open page of frame `frame`. Returns
// the clockwise turn the page is to be shown with.
int FillPage(Conversion& c, int frame, int pageWidth, int pageHeight) {
  LoadFrame(c, frame);
  const bool blackWhite = NormaliseFrame(c.view, c.settings);
  if (c.settings.Deskew) c.pageAngles.push_back(DeskewPage(c.view));
  SetSaveParams(c.view, c.settings);
  const bool layered = !blackWhite && c.settings.ColourMrc &&
                       PlaceMixedRasterPage({c.pdf, c.encoderPath, c.files, c.view.Bitmap(),
                                             ViewResolution(c.view), c.settings.BwFactor,
                                             c.view.SaveParams().jpeg2000Rate});
  if (c.settings.ColourMrc) c.layeredPages.push_back(layered);
  if (!layered) {
    const PageRoute route = ChoosePageRoute(blackWhite, c.settings);
    const std::string tempFile = WritePageFile(c, blackWhite, route);
    os::PumpMessages();
    PlacePageImage(c, route, tempFile);
  } else {
    os::PumpMessages();
  }
  const int turn = FindPageTurn(c.settings, c.view, c.sourcePath);
  if (c.settings.TwoLayer) {
    const PageResolution dpi = ViewResolution(c.view);
    AddPageTextLayer({c.pdf, c.ocrHelperPath, c.sourcePath, pageHeight, pageWidth, dpi.x, dpi.y,
                      c.settings, c.view, turn});
  }
  return turn;
}

// One page per frame, sized from the frame's pixels: the width at its
// horizontal resolution, the height at its vertical one. The stored image
// stays as the frame is; a page found turned is shown upright by the page's
// rotation.
void ConvertPage(Conversion& c, int frame) {
  if (frame > 0) ReadFrameParams(c.reader, c.sourcePath, frame);
  const imaging::FrameParams& params = c.reader.Params();
  const PageResolution dpi = PageResolutionOf(params.xResolution, params.yResolution);
  const long long width = PageSidePoints(params.width, dpi.x);
  const long long height = PageSidePoints(params.height, dpi.y);
  PdfPage page(c.pdf, static_cast<double>(width), static_cast<double>(height));
  const int turn = FillPage(c, frame, static_cast<int>(width), static_cast<int>(height));
  page.SetRotation(turn);
  c.pageTurns.push_back(turn);
}

// The seven lines of the image log, from the last frame the view held.
void LogResult(ImageLog& log, const imaging::ImageView& view, const std::string& sourcePath,
               std::uint64_t sourceSize, const std::string& outputPath,
               std::uint64_t outputSize, bool qualified, const std::string& layering,
               const std::vector<int>& pageTurns) {
  const imaging::FrameParams& last = view.LoadParams();
  AppendImageLog(log, {sourcePath, last.width, last.height, last.xResolution, last.yResolution,
                       ColourDescription(last), sourceSize, outputPath, outputSize, qualified,
                       layering, pageTurns});
}

}  // namespace

bool ConvertImageToPdf(const std::string& encoderPath, const std::string& ocrHelperPath,
                       const std::string& sourcePath, const std::string& outputPath,
                       const ConversionSettings& settings, ImageLog& log) {
  // Up to the folders: a failure ends the call with no verdict and no log.
  // Nothing is deleted here: an earlier PDF stays until the new one replaces
  // it complete, and a PDF path that is the source itself is refused before
  // anything is written.
  if (IsSameFile(sourcePath, outputPath)) throw Error(kOutputIsSource + outputPath);
  const std::uint64_t sourceSize = FileSize64(sourcePath, {.missingAsZero = true});
  LoadPdfLib(PdfLibraryPath());
  EnsureFolder(TempFolder(false), {.onFailure = OnFailure::Raise});
  EnsureFolderOf(outputPath, {.onFailure = OnFailure::Raise});

  ConversionView view;
  std::exception_ptr failure;
  // The size of the PDF this call wrote; 0 while it has written none, so an
  // earlier PDF of the name is never taken for this conversion's result.
  std::uint64_t outputSize = 0;
  // Which pages went in layers, for the log; only asked for with ColourMrc.
  std::vector<bool> layeredPages;
  std::vector<int> pageTurns;
  std::vector<double> pageAngles;
  {
    WorkFiles files;
    imaging::ParamReader reader;
    std::optional<StagedOutput> staged;
    std::optional<PdfDocument> pdf;
    try {
      ReadFrameParams(reader, sourcePath, 0);
      const int frames = reader.Params().frameCount;
      staged.emplace(outputPath);
      pdf.emplace();
      pdf->Begin(staged->Path(), outputPath, settings.PdfA);
      Conversion c{encoderPath, ocrHelperPath, sourcePath, settings, *view, reader, files,
                   pdf->Handle(), layeredPages, pageTurns, pageAngles};
      for (int frame = 0; frame < frames; ++frame) ConvertPage(c, frame);
      pdf->End();
      outputSize = staged->Publish();
    } catch (const Error& error) {
      // The library names the file it writes, the hidden one; the user knows
      // the PDF by its own name.
      failure = staged ? std::make_exception_ptr(Error(ReplaceText(
                             error.what(), staged->Path(), outputPath, {.all = true})))
                       : std::current_exception();
    } catch (...) {
      failure = std::current_exception();
    }
  }  // document (discarded unless ended), hidden file, reader and temporary files released here

  os::PumpMessages();
  const bool qualified = IsQualified(outputSize, sourceSize);
  const std::string layering =
      (settings.ColourMrc ? LayeringText(layeredPages) : std::string()) +
      (settings.Deskew ? DeskewText(pageAngles) : std::string());
  LogResult(log, *view, sourcePath, sourceSize, outputPath, outputSize, qualified, layering,
            pageTurns);
  if (failure) std::rethrow_exception(failure);
  return qualified;
}

}  // namespace pixdoc
