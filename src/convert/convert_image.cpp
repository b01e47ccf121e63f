// One source image to one PDF: every frame becomes a page, re-encoded in the
// format its class and the settings choose, sized from its pixels and
// horizontal resolution; afterwards the PDF's size is judged against the
// source's and the image log is written.
#include "convert/convert_image.h"

#include <exception>
#include <memory>
#include <set>
#include <string>

#include "convert/frame_checks.h"
#include "convert/image_class.h"
#include "convert/image_log.h"
#include "convert/page_encoding.h"
#include "convert/page_text_layer.h"
#include "convert/pdf_library_path.h"
#include "encode/encode_jbig2.h"
#include "imaging/image_view.h"
#include "imaging/param_reader.h"
#include "os/message_pump.h"
#include "pdf/pdflib_binding.h"
#include "util/disk.h"
#include "util/error.h"
#include "util/temp_files.h"

namespace pixdoc {
namespace {

constexpr int kDeleteAttempts = 3;

struct Conversion {
  const std::string& encoderPath;
  const std::string& ocrHelperPath;
  const std::string& sourcePath;
  const ConversionSettings& settings;
  std::string tempBase;                // all temporary files are this plus an extension
  std::set<std::string> tempFiles;     // written by this call, removed at its end
  imaging::ImageView* view = nullptr;
  imaging::ParamReader* reader = nullptr;
  PdfHandle pdf = nullptr;
  int pageHeight = 0;
};

// Turns every frame that is not black-and-white (and, with BwAsColour,
// every frame) into 24-bit RGB, and says which class the page now has.
bool NormaliseFrame(imaging::ImageView& view, const ConversionSettings& settings) {
  imaging::FrameParams& params = view.LoadParams();
  if (!IsBlackWhite(params.bitsPerSample, params.samplesPerPixel)) {
    view.ConvertTo24Bit();
    params.bitsPerSample = 8;
    params.samplesPerPixel = 3;
  }
  if (settings.BwAsColour && IsBlackWhite(params.bitsPerSample, params.samplesPerPixel)) {
    view.ConvertTo24Bit();
    params.bitsPerSample = 8;
    params.samplesPerPixel = 3;
  }
  return IsBlackWhite(params.bitsPerSample, params.samplesPerPixel);
}

// Writes the normalised frame to the temporary file of its route.
std::string WritePageFile(Conversion& c, bool blackWhite, const PageRoute& route) {
  imaging::ImageView& view = *c.view;
  const std::string tempFile = c.tempBase + route.extension;
  if (blackWhite) {
    view.SaveParameters().tiffCompression = imaging::TiffCompression::CcittG4;
    c.tempFiles.insert(tempFile);
    DeleteFileRetry(tempFile, true, kDeleteAttempts);
    if (route.writer == PageWriter::Jbig2ViaBmp) {
      const std::string bmp = c.tempBase + ".bmp";
      DeleteFileRetry(bmp, true, kDeleteAttempts);
      try {
        if (!view.SaveBmp(bmp)) throw Error("图像保存失败!" + bmp);
        EncodeJbig2(c.encoderPath, bmp, tempFile, Jbig2Threshold(c.settings.BwFactor));
      } catch (...) {
        DeleteFileRetry(bmp, true, kDeleteAttempts);
        throw;
      }
      DeleteFileRetry(bmp, true, kDeleteAttempts);
    } else if (!view.SaveTiff(tempFile)) {
      throw Error("图像保存失败!" + tempFile);
    }
  } else {
    c.tempFiles.insert(tempFile);
    DeleteFileRetry(tempFile, true, kDeleteAttempts);
    PIX* pix = view.Bitmap();
    if (route.writer != PageWriter::Jpeg2000 && pix &&
        (pixGetWidth(pix) > imaging::kJpegMaxSide || pixGetHeight(pix) > imaging::kJpegMaxSide)) {
      // Said before trying: the format cannot hold such a page at all.
      throw Error("图像保存失败!" + tempFile + " JPEG图像的宽度和高度不能超过" +
                  std::to_string(imaging::kJpegMaxSide) + "像素");
    }
    const bool saved = route.writer == PageWriter::Jpeg2000 ? view.SaveJpeg2000(tempFile)
                                                            : view.SaveJpeg(tempFile);
    if (!saved) throw Error("图像保存失败!" + tempFile);
  }
  return tempFile;
}

// Steps 4 on of a page, inside the open page.
void FillPage(Conversion& c, int frame) {
  imaging::ImageView& view = *c.view;
  view.Clear();
  view.SetFrameIndex(frame);
  // ReadFrameParams already decoded a JPEG frame; take it rather than decode again.
  if (!view.AdoptLoaded(*c.reader, c.sourcePath)) view.Load(c.sourcePath);
  if (view.Aborted()) throw Error("图像加载失败!" + c.sourcePath);

  const bool blackWhite = NormaliseFrame(view, c.settings);
  imaging::SaveParams& save = view.SaveParameters();
  save.bitsPerSample = view.LoadParams().bitsPerSample;
  save.samplesPerPixel = view.LoadParams().samplesPerPixel;
  save.jpegQuality = c.settings.JpegQuality;
  // Only a page with one sample per pixel takes GrayFactor, and after the
  // normalisation above only black-and-white pages have one sample; they
  // take no rate. Grey sources therefore go at ColourFactor.
  save.jpeg2000Rate = Jpeg2000Rate(view.LoadParams().samplesPerPixel == 1
                                       ? c.settings.GrayFactor
                                       : c.settings.ColourFactor);

  const PageRoute route = ChoosePageRoute(blackWhite, c.settings);
  const std::string tempFile = WritePageFile(c, blackWhite, route);
  os::PumpMessages();

  const PdfEntryPoints& api = PdfApi();
  const int image = PdfLoadImage(c.pdf, route.pdfImageType, tempFile, nullptr);
  const std::string fit = "adjustpage dpi=" +
                          std::to_string(EffectiveResolution(view.LoadParams().xResolution)) +
                          " fitmethod=meet";
  api.PDF_fit_image(c.pdf, image, 0.0, 0.0, fit.c_str());
  api.PDF_close_image(c.pdf, image);

  if (c.settings.TwoLayer) {
    RunPageTextLayerStep({c.pdf, c.ocrHelperPath, c.sourcePath, frame, c.pageHeight, c.settings,
                          view});
  }
}

void ConvertPage(Conversion& c, int frame) {
  if (frame > 0) ReadFrameParams(*c.reader, c.sourcePath, frame);
  const imaging::FrameParams& params = c.reader->Params();
  const int resolution = EffectiveResolution(params.xResolution);
  const long long width = PagePoints(params.width, resolution);
  const long long height = PagePoints(params.height, resolution);
  c.pageHeight = static_cast<int>(height);

  const PdfEntryPoints& api = PdfApi();
  api.PDF_begin_page_ext(c.pdf, static_cast<double>(width), static_cast<double>(height), nullptr);
  try {
    FillPage(c, frame);
  } catch (...) {
    api.PDF_end_page_ext(c.pdf, nullptr);
    throw;
  }
  api.PDF_end_page_ext(c.pdf, nullptr);
}

}  // namespace

bool ConvertImageToPdf(const std::string& encoderPath, const std::string& ocrHelperPath,
                       const std::string& sourcePath, const std::string& outputPath,
                       const ConversionSettings& settings, ImageLog& log) {
  // Up to the folders: a failure ends the call with no verdict and no log.
  const std::uint64_t sourceSize = FileSize64(sourcePath, true, false);
  LoadPdfLib(PdfLibraryPath());
  DeleteFileRetry(outputPath, true, kDeleteAttempts);
  std::string message;
  EnsureFolder(TempFolder(false), message, false, true);
  EnsureFolderOf(outputPath, message, false, true);

  Conversion c{encoderPath, ocrHelperPath, sourcePath, settings, {}, {}};
  // A name of its own per call: two conversions (two processes) never share files.
  c.tempBase = UniqueTempName(TempFolder(false), "pixdoc_pdflibdll_demo", "");

  auto view = std::make_unique<imaging::ImageView>();
  auto reader = std::make_unique<imaging::ParamReader>();
  c.view = view.get();
  c.reader = reader.get();
  const PdfEntryPoints& api = PdfApi();

  std::exception_ptr failure;
  bool documentBegun = false;
  std::string endFailure;
  try {
    ReadFrameParams(*reader, sourcePath, 0);
    const int frames = reader->Params().frameCount;
    c.pdf = api.PDF_new();
    if (!c.pdf) throw Error("pdflib对象创建失败!");
    api.PDF_set_parameter(c.pdf, "errorpolicy", "return");
    PdfBeginDocument(c.pdf, outputPath, nullptr);
    documentBegun = true;
    for (int i = 1; i <= frames; ++i) ConvertPage(c, i - 1);
  } catch (...) {
    failure = std::current_exception();
  }

  // Released innermost first, on every way out; errors here are swallowed.
  if (documentBegun) {
    if (api.PDF_end_document(c.pdf, nullptr) == -1 && !failure) {
      // Every page went in but the file could not be written: say so
      // rather than report an unqualified image with a size of 0.
      endFailure = "PDF文件保存失败!" + outputPath + " " + PdfErrorText(c.pdf);
    }
  }
  if (c.pdf) PdfDelete(c.pdf);
  c.reader = nullptr;
  reader.reset();
  for (const std::string& file : c.tempFiles) DeleteFileRetry(file, false, kDeleteAttempts);
  DeleteFileRetry(c.tempBase + ".bmp", false, 1);

  os::PumpMessages();
  const std::uint64_t outputSize = FileSize64(outputPath, true, false);
  const bool qualified = IsQualified(outputSize, sourceSize);
  const imaging::FrameParams& last = view->LoadParams();
  ImageLogFacts facts{sourcePath,  last.width, last.height, last.xResolution,
                      ColourDescription(last), sourceSize, outputPath, outputSize,
                      qualified};
  AppendImageLog(log, facts);

  try {
    view->Clear();
  } catch (...) {
  }
  c.view = nullptr;
  view.reset();
  if (failure) std::rethrow_exception(failure);
  if (!endFailure.empty()) throw Error(endFailure);
  return qualified;
}

}  // namespace pixdoc
