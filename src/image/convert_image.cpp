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

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/imaging/image_view.h"
#include "platform/imaging/orientation.h"
#include "platform/imaging/param_reader.h"
#include "platform/ocrengine/vertical_text.h"
#include "platform/os/message_pump.h"
#include "src/encode/encode_jbig2.h"
#include "src/image/colour_description.h"
#include "src/image/image_class.h"
#include "src/image/image_log.h"
#include "src/image/mixed_raster_page.h"
#include "src/image/page_deskew.h"
#include "src/image/page_encoding.h"
#include "src/image/page_geometry.h"
#include "src/image/page_recording.h"
#include "src/image/page_text_layer.h"
#include "src/image/page_turn.h"
#include "src/image/pdf_document.h"
#include "src/image/pdf_library_path.h"
#include "src/image/read_frame_params.h"
#include "src/image/same_file.h"
#include "src/image/source_coding.h"
#include "src/image/staged_output.h"
#include "src/image/text_output_files.h"
#include "src/image/work_files.h"
#include "src/ocr/layout/side_files.h"
#include "src/ocr/page/recognizer.h"
#include "src/ocr/text_layer/text_outputs.h"
#include "src/pdf/pdflib_binding.h"
#include "src/util/disk.h"
#include "src/util/error.h"
#include "src/util/legacy_names.h"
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

// What the log says of the pages of one PDF made so far.
struct PageNotes {
  std::vector<bool> layered;     // with ColourMrc: whether each page went in layers
  std::vector<int> turns;        // the clockwise turn each page is shown with
  std::vector<int> withoutText;  // two-layer: the pages (from 1) too large for the recogniser
  std::vector<int> unsureTurns;  // two-layer: the pages (from 1) of unsure orientation, left as scanned
  std::vector<double> angles;    // with Deskew: the angle each page was turned by
  // The last page's frame when it was a prepared page; the log reads it in
  // place of the view's.
  std::optional<imaging::FrameParams> preparedLast;

  // The number the next page has in the PDF (from 1).
  [[nodiscard]] int NextPage() const { return static_cast<int>(turns.size()) + 1; }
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
  PageNotes& notes;
  // The text files beside the PDF; null when none are written.
  TextOutputFiles* textFiles = nullptr;
  ocr::TextSoftware* textSoftware = nullptr;
  // A page made apart for a PDF with text files: receives the page's words
  // in place of the text files.
  std::optional<PreparedWords>* preparedWords = nullptr;
};

// What read the words of a page: the recogniser (with the vertical model of
// the language, when it has one, for its vertical columns) or a document.
ocr::TextSoftware PageSoftware(const ConversionSettings& settings, bool recognised,
                               const std::string& sourcePath) {
  ocr::TextSoftware software;
  if (recognised) {
    software = RecognitionSoftware(
        settings, ocrengine::VerticalModelInstalled(ocr::OcrLanguageId(settings.OcrLanguage)));
  }
  software.firstSourceName = FileNameOf(sourcePath, true);
  return software;
}

// Adds the page's words to the text files as page number `page` of the
// PDF (output's width, height, turn and blocks are the page's own).
void AddTextPage(Conversion& c, ocr::OutputPage output, bool recognised, int page) {
  output.sourceName = FileNameOf(c.sourcePath, true);
  output.pageNumber = page;
  std::vector<std::string>& volumeNames = c.textSoftware->volumeSourceNames;
  if (const auto it = std::find(volumeNames.begin(), volumeNames.end(), output.sourceName);
      it != volumeNames.end()) {
    output.sourceNumber = static_cast<int>(it - volumeNames.begin()) + 1;
  }
  if (page == 0) {
    ocr::TextSoftware software = PageSoftware(c.settings, recognised, c.sourcePath);
    software.volumeSourceNames = std::move(volumeNames);
    *c.textSoftware = std::move(software);
  }
  c.textFiles->AddPage(output, *c.textSoftware);
}

// The words of the page for the text files: its stored image width x
// height pixels, shown turned by `turn`.
ocr::OutputPage TextPage(PageWords& words, int width, int height, int turn) {
  ocr::OutputPage output = ocr::ReadOutputPage(words.document);
  output.width = width;
  output.height = height;
  output.turn = turn;
  return output;
}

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
  if (view.Aborted()) {
    throw Error(ImagingFailure("图像加载失败!", c.sourcePath, view.AbortReason()));
  }
}

// The resolutions of the frame in the view, as its page is sized.
PageResolution ViewResolution(const imaging::ImageView& view) {
  return PageResolutionOf(view.LoadParams().xResolution, view.LoadParams().yResolution);
}

// A black-and-white page drawn in two other colours keeps them: its JBIG2
// or Group 4 data stays as it is, and the PDF draws its black in the ink
// colour and its white in the paper colour. Empty for any other page.
std::string TwoColoursOption(const imaging::ImageView& view) {
  const imaging::FrameParams& params = view.LoadParams();
  if (!params.twoColours || !IsBlackWhite(params.bitsPerSample, params.samplesPerPixel)) return {};
  std::string option = "bilevelcolors={";
  for (const std::uint32_t colour : {params.twoColours->ink, params.twoColours->paper}) {
    for (const int shift : {16, 8, 0}) {
      char sample[16];
      std::snprintf(sample, sizeof sample, "%.6g ", ((colour >> shift) & 0xFF) / 255.0);
      option += sample;
    }
  }
  option.back() = '}';
  return option;
}

// Places the page file on the open page at the view's resolutions, both
// named: the page file's own resolution fields are not relied on, and a fax
// page's height follows its vertical resolution. The image handle is closed
// also when fitting failed.
void PlacePageImage(Conversion& c, const char* imageType, const std::string& file,
                    PageResolution dpi) {
  const PdfEntryPoints& api = PdfApi();
  const std::string colours = TwoColoursOption(c.view);
  const int image =
      PdfLoadImage(c.pdf, imageType, file, colours.empty() ? nullptr : colours.c_str());
  const std::string fit = "adjustpage dpi={" + std::to_string(dpi.x) + " " +
                          std::to_string(dpi.y) + "} fitmethod=meet";
  api.PDF_fit_image(c.pdf, image, 0.0, 0.0, fit.c_str());
  api.PDF_close_image(c.pdf, image);
}

// The frame's parameters as its file stores the picture, before the
// orientation the file gives it.
imaging::FrameParams StoredParams(imaging::FrameParams params) {
  if (imaging::ExchangesSides(params.orientation)) {
    std::swap(params.width, params.height);
    std::swap(params.xResolution, params.yResolution);
  }
  return params;
}

// With KeepSourceCoding: what the frame's source coding lets the page keep.
// Black-and-white pages always go their usual route.
KeptCoding KeptCodingOfPage(const Conversion& c, int frame, bool blackWhite) {
  if (!c.settings.KeepSourceCoding || blackWhite) return KeptCoding::None;
  // A page turned straight is no longer the source's own picture.
  if (c.settings.Deskew && !c.notes.angles.empty() && c.notes.angles.back() != 0) {
    return KeptCoding::None;
  }
  // A picture shown mirrored cannot be shown so by turning its page: its
  // pixels are turned and coded again.
  if (imaging::Mirrors(c.reader.Params().orientation)) return KeptCoding::None;
  const bool pdfA = c.settings.PdfA != PdfAConformance::None;
  return KeptCodingOf(c.sourcePath, StoredParams(c.reader.Params()), frame,
                      {.jpeg2000 = c.settings.PdfA != PdfAConformance::A1b, .cmyk = !pdfA});
}

// A page whose source file goes in as it is (the stored picture) while the
// file says it is shown turned: the page is the stored picture's size and is
// shown by its rotation, and the text laid for the picture as shown lies on
// it turned. Changes `text` to say so and returns the turn.
int KeepStoredPicture(const imaging::FrameParams& params, PageTextLayerInput& text) {
  const int turn = imaging::ClockwiseTurn(params.orientation);
  if (turn == 90 || turn == 270) {
    std::swap(text.pageWidth, text.pageHeight);
    std::swap(text.resolution, text.verticalResolution);
  }
  text.sourceTurn = turn;
  return turn;
}

// The lossless form of the page, a PNG file: the source itself when its
// rows can go as they are, else the page written as PNG (grey when it is
// grey). Empty when it cannot be made; the page then goes its usual route.
std::string LosslessPageFile(Conversion& c, KeptCoding kept) {
  if (kept == KeptCoding::Png) return c.sourcePath;
  const imaging::PixPtr pix = LosslessPagePix(c.view.Bitmap());
  if (!pix) return {};
  const std::string file = c.files.File(".png");
  DeleteFileRetry(file, {.onFailure = OnFailure::Raise});
  if (pixWritePng(file.c_str(), pix.get(), 0.0f) != 0) return {};
  return file;
}

// A page on its usual route, or, for a lossless source, losslessly when
// that takes fewer bytes in the PDF (the usual route's file is embedded
// whole; a PNG takes its compressed rows).
// `usualFile` gives the page made the usual way (made once, when first asked).
void PlaceUsualOrLosslessPage(Conversion& c, const PageRoute& route, KeptCoding kept,
                              const std::function<const std::string&()>& usualFile) {
  const std::string& tempFile = usualFile();
  os::PumpMessages();
  if (kept == KeptCoding::Png || kept == KeptCoding::Lossless) {
    const std::string lossless = LosslessPageFile(c, kept);
    const std::optional<std::uint64_t> losslessSize =
        lossless.empty() ? std::nullopt : PngRowDataSize(lossless);
    if (losslessSize && *losslessSize < FileSize64(tempFile, {})) {
      PlacePageImage(c, "PNG", lossless, ViewResolution(c.view));
      return;
    }
  }
  PlacePageImage(c, route.pdfImageType, tempFile, ViewResolution(c.view));
}

// The page's text layer, and its words in the text files beside the PDF
// (on the stored image, shown turned as the page is). Returns the turn the
// words were read at, which the page is shown with.
int LayPageText(Conversion& c, const PageTextLayerInput& text, PageWords& words) {
  const PageTextOutcome outcome = AddPageTextLayer(text);
  // The page's number in the PDF (a volume's pages count on from image to image).
  if (!outcome.recognisable) c.notes.withoutText.push_back(c.notes.NextPage());
  if (outcome.turnUnsure) c.notes.unsureTurns.push_back(c.notes.NextPage());
  if (c.textFiles || c.preparedWords) {
    const imaging::FrameParams params =
        text.sourceTurn != 0 ? StoredParams(c.reader.Params()) : c.reader.Params();
    ocr::OutputPage output =
        TextPage(words, params.width, params.height, (text.sourceTurn + outcome.turn) % 360);
    if (c.textFiles) {
      AddTextPage(c, std::move(output), words.recognised, c.notes.NextPage() - 1);
    } else {
      *c.preparedWords = PreparedWords{std::move(output), words.recognised};
    }
  }
  return outcome.turn;
}

// How a page is shown: the clockwise turn its rotation gives it (the
// source's own, for a picture kept as the file stores it, and the one
// found), and the one found to show it upright, which the log names.
struct PageTurns {
  int rotation = 0;
  int found = 0;
};

// Everything that happens inside the open page of frame `frame`.
PageTurns FillPage(Conversion& c, int frame, int pageWidth, int pageHeight) {
  LoadFrame(c, frame);
  const bool blackWhite = NormaliseFrame(c.view, c.settings);
  // Straightening never changes the turn: the orientation is read on the
  // page as it was scanned.
  imaging::PixPtr asScanned;
  if (c.settings.Deskew) {
    if (TurnsPages(c.settings) && c.view.Bitmap() != nullptr) {
      asScanned.reset(pixCopy(nullptr, c.view.Bitmap()));
      if (!asScanned) throw Error("图像转换失败!");
    }
    c.notes.angles.push_back(DeskewPage(c.view));
  }
  SetSaveParams(c.view, c.settings);
  const PageResolution dpi = ViewResolution(c.view);
  PageWords words;
  PageTextLayerInput text{c.pdf,      c.ocrHelperPath, c.sourcePath, pageHeight, pageWidth,
                          dpi.x,      dpi.y,           c.settings,   c.view,     0,
                          c.textFiles || c.preparedWords ? &words : nullptr};
  // The recogniser reads the page while its image is encoded and its turn
  // is found: most pages stand upright, and one turned drops this reading.
  const std::unique_ptr<StoredPageReading> storedReading =
      c.settings.TwoLayer ? BeginPageRecognition(text) : nullptr;
  text.storedReading = storedReading.get();
  // The frame was decoded above whatever its route: a kept JPEG or JPEG
  // 2000 page has passed the same checks and limits as any other, and its
  // text layer and turn are read from the same pixels.
  const KeptCoding kept = KeptCodingOfPage(c, frame, blackWhite);
  const bool asItIs = kept == KeptCoding::Jpeg || kept == KeptCoding::Jpeg2000;
  const PageRoute route = ChoosePageRoute(blackWhite, c.settings);
  // The page made the ordinary way, once: a layered page is weighed
  // against it.
  std::optional<std::string> ordinary;
  const std::function<const std::string&()> ordinaryFile = [&]() -> const std::string& {
    if (!ordinary) ordinary = WritePageFile(c, blackWhite, route);
    return *ordinary;
  };
  const bool layered =
      !blackWhite && !asItIs && c.settings.ColourMrc &&
      PlaceMixedRasterPage({c.pdf, c.encoderPath, c.files, c.view.Bitmap(), ViewResolution(c.view),
                            c.settings.BwFactor, c.view.SaveParams().jpeg2000Rate,
                            [&] { return FileSize64(ordinaryFile(), {}); }});
  if (c.settings.ColourMrc) c.notes.layered.push_back(layered);
  // The clockwise turn the stored image is shown with before the page's own.
  const int sourceTurn = asItIs ? KeepStoredPicture(c.reader.Params(), text) : 0;
  if (asItIs) {
    os::PumpMessages();
    PlacePageImage(c, kept == KeptCoding::Jpeg ? "JPEG" : "JPEG2000", c.sourcePath,
                   {text.resolution, text.verticalResolution});
  } else if (!layered) {
    PlaceUsualOrLosslessPage(c, route, kept, ordinaryFile);
  } else {
    os::PumpMessages();
  }
  int turn = FindPageTurn(c.settings, c.view, c.sourcePath, storedReading.get(), asScanned.get());
  asScanned.reset();
  if (c.settings.TwoLayer) {
    text.turn = turn;
    turn = LayPageText(c, text, words);
  }
  return {.rotation = (sourceTurn + turn) % 360, .found = turn};
}

// One page per frame, sized from the frame's pixels as shown (as its file's
// orientation says): the width at its horizontal resolution, the height at
// its vertical one. The stored image stays as the frame is shown, or, for a
// source kept as it is, as its file stores it; a page found turned, and a
// kept picture that its file shows turned, are shown by the page's
// rotation.
void ConvertPage(Conversion& c, int frame) {
  if (frame > 0) ReadFrameParams(c.reader, c.sourcePath, frame);
  const imaging::FrameParams& params = c.reader.Params();
  const PageResolution dpi = PageResolutionOf(params.xResolution, params.yResolution);
  const long long width = PageSidePoints(params.width, dpi.x);
  const long long height = PageSidePoints(params.height, dpi.y);
  PdfPage page(c.pdf, static_cast<double>(width), static_cast<double>(height));
  const PageTurns turns = FillPage(c, frame, static_cast<int>(width), static_cast<int>(height));
  page.SetRotation(turns.rotation);
  c.notes.turns.push_back(turns.found);
}

// The seven lines of the image log, from the last frame: the prepared
// page's, else the one the view held.
void LogResult(ImageLog& log, const PageNotes& notes, const imaging::ImageView& view,
               const ConversionSettings& settings, const std::string& sourcePath,
               std::uint64_t sourceSize, const std::string& outputPath, std::uint64_t outputSize,
               bool qualified) {
  const imaging::FrameParams& last = notes.preparedLast ? *notes.preparedLast : view.LoadParams();
  const std::string layering =
      (settings.ColourMrc ? LayeringText(notes.layered) : std::string()) +
      (settings.Deskew ? DeskewText(notes.angles) : std::string());
  AppendImageLog(log, {sourcePath, last.width, last.height, last.xResolution, last.yResolution,
                       ColourDescription(last), sourceSize, outputPath, outputSize, qualified,
                       layering, notes.turns, notes.unsureTurns, notes.withoutText});
}

// The prepared pages the conversion in hand takes, if any (UsingPreparedPages).
const PreparedPages* g_preparedPages = nullptr;

// Puts page `frame` into the document: the prepared one when there is one
// that may be taken, else made here.
void PutPage(Conversion& c, int frame) {
  std::optional<PreparedPage> page;
  if (g_preparedPages != nullptr) page = ReadPreparedPage(*g_preparedPages, frame);
  // A page without the angle or the words this conversion logs or writes is
  // no page of it.
  if (page && ((c.settings.Deskew && !page->facts.angle) ||
               (c.textFiles != nullptr && !page->facts.words))) {
    page.reset();
  }
  if (!page) {
    ConvertPage(c, frame);
    c.notes.preparedLast.reset();
    return;
  }
  const PreparedFacts& facts = page->facts;
  ReplayPreparedPage(c.pdf, *page, c.files);
  if (c.settings.Deskew) c.notes.angles.push_back(*facts.angle);
  if (c.settings.ColourMrc) c.notes.layered.push_back(facts.layered);
  if (facts.withoutText) c.notes.withoutText.push_back(c.notes.NextPage());
  if (facts.turnUnsure) c.notes.unsureTurns.push_back(c.notes.NextPage());
  if (c.textFiles != nullptr) {
    AddTextPage(c, facts.words->page, facts.words->recognised, c.notes.NextPage() - 1);
  }
  c.notes.turns.push_back(facts.turn);
  c.notes.preparedLast = facts.params;
}

// Why a text file of the PDF may not be written: it would replace the
// image, or the layout document beside it or that document's text (a run
// into the images' own folder would put NAME.txt just there); empty when
// none would.
std::string TextOutputClash(const std::string& sourcePath, const std::string& outputPath,
                            const ConversionSettings& settings) {
  const std::string sideDocument = ocr::SideDocumentPath(sourcePath);
  for (const std::string& path : TextOutputPaths(outputPath, settings)) {
    if (IsSameFile(sourcePath, path)) return kOutputIsSource + path;
    if (IsSameFile(sideDocument, path) ||
        IsSameFile(ocr::CompanionTextPath(sideDocument), path)) {
      return kOutputIsSideFile + path;
    }
  }
  return {};
}

// Why the outputs of a source may not be written where asked (the PDF or a
// text file would replace something that must stay); empty when they may.
std::string OutputRefusal(const std::string& sourcePath, const std::string& outputPath,
                          const ConversionSettings& settings) {
  if (IsSameFile(sourcePath, outputPath)) return kOutputIsSource + outputPath;
  return TextOutputClash(sourcePath, outputPath, settings);
}

// The PDF library, the temporary folder and the PDF's folder, before
// anything is written; raises when one is not to be had.
void PrepareToWrite(const std::string& outputPath) {
  LoadPdfLib(PdfLibraryPath());
  EnsureFolder(TempFolder(false), {.onFailure = OnFailure::Raise});
  EnsureFolderOf(outputPath, {.onFailure = OnFailure::Raise});
}

// A PDF and its text files while they are written, under hidden names until
// Publish gives each its own; whatever is not published goes with it. The
// document is released first (discarded unless ended), the hidden files
// after it.
class PdfUnderWay {
 public:
  // `volumeSources`: the images of a folder's PDF, whose text files name
  // each page's own image; none for the PDF of one image.
  PdfUnderWay(const std::string& outputPath, const ConversionSettings& settings,
              const std::vector<std::string>& volumeSources = {})
      : outputPath_(outputPath), staged_(outputPath) {
    if (!TextOutputPaths(outputPath, settings).empty()) {
      textFiles_.emplace(outputPath, settings.TextOutputs);
    }
    for (const std::string& source : volumeSources) {
      textSoftware_.volumeSourceNames.push_back(FileNameOf(source, true));
    }
    pdf_.Begin(staged_.Path(), outputPath, settings.PdfA);
  }

  // The conversion of `sourcePath`'s pages into this PDF.
  Conversion ConversionOf(const std::string& encoderPath, const std::string& ocrHelperPath,
                          const std::string& sourcePath, const ConversionSettings& settings,
                          imaging::ImageView& view, imaging::ParamReader& reader,
                          WorkFiles& files, PageNotes& notes) {
    return {encoderPath, ocrHelperPath, sourcePath, settings, view, reader, files,
            pdf_.Handle(), notes, textFiles_ ? &*textFiles_ : nullptr, &textSoftware_};
  }
  [[nodiscard]] PdfHandle Handle() const { return pdf_.Handle(); }
  [[nodiscard]] const std::string& OutputPath() const { return outputPath_; }

  // Ends the document; the text files take their names just before the PDF,
  // and should the PDF not take its own, they go again, so a conversion
  // leaves both or neither. Returns the PDF's size.
  std::uint64_t Publish() {
    pdf_.End();
    try {
      if (textFiles_) textFiles_->Publish(textSoftware_);
      return staged_.Publish();
    } catch (...) {
      if (textFiles_) textFiles_->Withdraw();
      throw;
    }
  }

  // A message of the library, which names the file it writes (the hidden
  // one), in the terms the user knows: the PDF by its own name.
  [[nodiscard]] std::string InUsersTerms(const std::string& message) const {
    return ReplaceText(message, staged_.Path(), outputPath_, {.all = true});
  }

 private:
  std::string outputPath_;
  StagedOutput staged_;
  std::optional<TextOutputFiles> textFiles_;
  ocr::TextSoftware textSoftware_;
  PdfDocument pdf_;
};

// How a conversion ended: the size of the PDF it wrote (0 when none), and
// what went wrong, if anything did.
struct ConversionEnd {
  std::uint64_t outputSize = 0;
  std::exception_ptr failure;
};

// The verdict and the log of a conversion, whichever way it ended; then its
// failure is raised again, or the verdict returned.
bool JudgeAndLog(ImageLog& log, const PageNotes& notes, const imaging::ImageView& view,
                 const ConversionSettings& settings, const std::string& source,
                 std::uint64_t sourceSize, const std::string& outputPath,
                 const ConversionEnd& end) {
  os::PumpMessages();
  const bool qualified = IsQualified(end.outputSize, sourceSize);
  LogResult(log, notes, view, settings, source, sourceSize, outputPath, end.outputSize,
            qualified);
  if (end.failure) std::rethrow_exception(end.failure);
  return qualified;
}

// One image of a folder's PDF: its bookmark, named after its file, then
// every page, taken from the pages prepared for it where there are any.
void PutVolumeImage(const Volume& volume, std::size_t index, PdfUnderWay& pdf,
                    const std::function<Conversion(imaging::ParamReader&)>& conversionOf) {
  const std::string& image = volume.sources[index];
  imaging::ParamReader reader;
  ReadFrameParams(reader, image, 0);
  const int frames = reader.Params().frameCount;
  // A name from a Windows archive may be in GBK: the bookmark shows it as
  // text all the same.
  const std::string title = PdfUtf8(NameAsText(FileNameOf(image, true)));
  if (PdfApi().PDF_create_bookmark(pdf.Handle(), title.c_str(), 0, nullptr) == -1) {
    throw Error("PDF文件保存失败!" + pdf.OutputPath() + " " + PdfErrorText(pdf.Handle()));
  }
  std::optional<PreparedPages> pages;
  if (volume.preparedPages) pages = volume.preparedPages(static_cast<int>(index), image);
  std::optional<UsingPreparedPages> prepared;
  if (pages) prepared.emplace(*pages);
  Conversion c = conversionOf(reader);
  for (int frame = 0; frame < frames; ++frame) PutPage(c, frame);
}

}  // namespace

UsingPreparedPages::UsingPreparedPages(const PreparedPages& pages) { g_preparedPages = &pages; }
UsingPreparedPages::~UsingPreparedPages() { g_preparedPages = nullptr; }

void PrepareImagePage(const std::string& encoderPath, const std::string& ocrHelperPath,
                      const std::string& sourcePath, const std::string& outputPath,
                      const ConversionSettings& settings, int frame,
                      const PreparedPages& pages) {
  if (IsSameFile(sourcePath, outputPath)) throw Error(kOutputIsSource + outputPath);
  LoadPdfLib(PdfLibraryPath());
  EnsureFolder(TempFolder(false), {.onFailure = OnFailure::Raise});
  EnsureFolder(pages.folder, {.onFailure = OnFailure::Raise});
  ConversionView view;
  PageNotes notes;
  WorkFiles files;
  imaging::ParamReader reader;
  ReadFrameParams(reader, sourcePath, 0);
  // The page is made on a document of its own that is never ended: only
  // its calls are kept.
  const std::string scratch = files.File("-page.pdf");
  PdfDocument pdf;
  pdf.Begin(scratch, outputPath, settings.PdfA);
  // The words of a page of a PDF with text files are kept with the page.
  std::optional<PreparedWords> words;
  const bool withWords = !TextOutputPaths(outputPath, settings).empty();
  Conversion c{encoderPath, ocrHelperPath, sourcePath, settings, *view, reader, files,
               pdf.Handle(), notes, nullptr, nullptr, withWords ? &words : nullptr};
  PageRecorder recorder(pages, frame);
  ConvertPage(c, frame);
  if (withWords && !words) throw Error("页面文字未保存!" + sourcePath);
  recorder.Save({.params = (*view).LoadParams(),
                 .layered = !notes.layered.empty() && notes.layered.back(),
                 .turn = notes.turns.back(),
                 .withoutText = !notes.withoutText.empty(),
                 .turnUnsure = !notes.unsureTurns.empty(),
                 .angle = settings.Deskew ? std::optional<double>(notes.angles.back())
                                          : std::nullopt,
                 .words = std::move(words)});
}

bool ConvertImageToPdf(const std::string& encoderPath, const std::string& ocrHelperPath,
                       const std::string& sourcePath, const std::string& outputPath,
                       const ConversionSettings& settings, ImageLog& log) {
  // Up to the folders: a failure ends the call with no verdict and no log.
  // Nothing is deleted here: an earlier PDF stays until the new one replaces
  // it complete, and a PDF path that is the source itself is refused before
  // anything is written.
  if (const std::string refusal = OutputRefusal(sourcePath, outputPath, settings);
      !refusal.empty()) {
    throw Error(refusal);
  }
  const std::uint64_t sourceSize = FileSize64(sourcePath, {.missingAsZero = true});
  PrepareToWrite(outputPath);

  ConversionView view;
  std::exception_ptr failure;
  // The size of the PDF this call wrote; 0 while it has written none, so an
  // earlier PDF of the name is never taken for this conversion's result.
  std::uint64_t outputSize = 0;
  PageNotes notes;
  {
    WorkFiles files;
    imaging::ParamReader reader;
    std::optional<PdfUnderWay> pdf;
    try {
      ReadFrameParams(reader, sourcePath, 0);
      const int frames = reader.Params().frameCount;
      pdf.emplace(outputPath, settings);
      Conversion c = pdf->ConversionOf(encoderPath, ocrHelperPath, sourcePath, settings, *view,
                                       reader, files, notes);
      for (int frame = 0; frame < frames; ++frame) PutPage(c, frame);
      outputSize = pdf->Publish();
    } catch (const Error& error) {
      failure = pdf ? std::make_exception_ptr(Error(pdf->InUsersTerms(error.what())))
                    : std::current_exception();
    } catch (...) {
      failure = std::current_exception();
    }
  }  // document (discarded unless ended), hidden files, reader and temporary files released here

  return JudgeAndLog(log, notes, *view, settings, sourcePath, sourceSize, outputPath,
                     {outputSize, failure});
}

bool ConvertVolumeToPdf(const std::string& encoderPath, const std::string& ocrHelperPath,
                        const Volume& volume, const std::string& outputPath,
                        const ConversionSettings& settings, ImageLog& log) {
  if (volume.sources.empty()) throw Error("图像个数为0,请检查!" + volume.folderPath);
  std::uint64_t sourceSize = 0;
  for (const std::string& source : volume.sources) {
    if (const std::string refusal = OutputRefusal(source, outputPath, settings);
        !refusal.empty()) {
      throw VolumeImageFailure(source, refusal);
    }
    sourceSize += FileSize64(source, {.missingAsZero = true});
  }
  LoadPdfLib(PdfLibraryPath());
  if (PdfApi().PDF_create_bookmark == nullptr) {
    throw Error(std::string("pdflib动态库缺少函数 ") + "PDF_create_bookmark");
  }
  PrepareToWrite(outputPath);

  ConversionView view;
  std::exception_ptr failure;
  std::uint64_t outputSize = 0;
  PageNotes notes;
  {
    WorkFiles files;
    std::optional<PdfUnderWay> pdf;
    std::string image;  // the image being converted
    try {
      pdf.emplace(outputPath, settings, volume.sources);
      for (std::size_t i = 0; i < volume.sources.size(); ++i) {
        image = volume.sources[i];
        PutVolumeImage(volume, i, *pdf, [&](imaging::ParamReader& reader) {
          return pdf->ConversionOf(encoderPath, ocrHelperPath, image, settings, *view, reader,
                                   files, notes);
        });
      }
      image.clear();
      outputSize = pdf->Publish();
    } catch (const Error& error) {
      const std::string text = pdf ? pdf->InUsersTerms(error.what()) : std::string(error.what());
      failure = image.empty() ? std::make_exception_ptr(Error(text))
                              : std::make_exception_ptr(VolumeImageFailure(image, text));
    } catch (const std::exception& error) {
      failure = image.empty() ? std::current_exception()
                              : std::make_exception_ptr(VolumeImageFailure(image, error.what()));
    } catch (...) {
      failure = std::current_exception();
    }
  }

  return JudgeAndLog(log, notes, *view, settings,
                     volume.folderPath + kVolumeImageCount + std::to_string(volume.sources.size()),
                     sourceSize, outputPath, {outputSize, failure});
}

}  // namespace pixdoc
