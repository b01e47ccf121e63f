/*
 * Recognises one page in process. RecognizePage checks the language model, purges old temporary
 * images and prepares the page. Recognise then reads the words from the engine's layout, and the
 * result is turned into layout-document text or plain text. PurgeOnExit makes the final purge run
 * even when preparation or recognition raises.
 */
#include "src/ocr/page/recognizer.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/ocrengine/engine_error.h"
#include "platform/ocrengine/ocr_document.h"
#include "platform/ocrengine/ocr_languages.h"
#include "src/ocr/layout/layout_writer.h"
#include "src/ocr/layout/word_pieces.h"
#include "src/ocr/page/pending_temp_images.h"
#include "src/util/error.h"
#include "src/util/temp_files.h"

namespace pixdoc::ocr {
namespace {

// Indexed by RecognizeOptions::languageIndex; OcrLanguageId maps any row outside 0 to 6 to 0.
constexpr std::array<int, 7> kLanguageIds{2052, 1028, 9, 18, 17, 25, 12};

// Purges the pending temporary images however the recognition ends.
class PurgeOnExit {
 public:
  PurgeOnExit() = default;
  PurgeOnExit(const PurgeOnExit&) = delete;
  PurgeOnExit& operator=(const PurgeOnExit&) = delete;
  ~PurgeOnExit() { PurgePendingTempImages(); }
};

// `textReported` stays false for a document with no image, a page with nothing recognisable, or a
// layout without characters or words; none of these is an error.
struct EngineResult {
  bool textReported = false;
  std::vector<RecognisedWord> words;
};

// The engine's confidence as a whole percentage, 0 to 100.
int ConfidencePercent(float confidence) {
  // NaN and negative values give 0. Example: 87.5 rounds to 88, because lround rounds halves away
  // from zero, and 150 gives 100.
  if (!(confidence > 0)) return 0;
  if (confidence >= 100) return 100;
  return static_cast<int>(std::lround(confidence));
}

EngineResult Recognise(const std::string& file, int languageId) {
  EngineResult result;
  try {
    ocrengine::OcrDocument document = ocrengine::OcrDocument::Create(file);
    if (document.ImageCount() < 1) return result;
    ocrengine::OcrImage& image = document.Image(0);
    if (image.Ocr(languageId) == ocrengine::OcrOutcome::NothingRecognisable) return result;
    const ocrengine::OcrLayout& layout = image.Layout();
    if (layout.NumChars() < 1 || layout.words.empty()) return result;
    result.textReported = true;
    result.words.reserve(layout.words.size());
    for (const ocrengine::OcrWord& word : layout.words) {
      // The last argument tells AppendWordPiece whether the engine reported blanks before this
      // word.
      AppendWordPiece(result.words,
                      RecognisedWord{word.lineId, word.regionId, word.text,
                                     PixelRect{word.rect.left, word.rect.top, word.rect.right,
                                               word.rect.bottom},
                                     word.vertical, ConfidencePercent(word.confidence),
                                     word.sloped, word.baseline, word.slope},
                      word.blanksBefore > 0);
    }
  } catch (const ocrengine::EngineError& error) {
    // Only a missing model keeps its own kind; any other engine error is raised again with the
    // engine's message as kind Other.
    if (error.Kind() == ocrengine::EngineErrorKind::NotInstalled) {
      throw Error("ocr识别插件没有安装!", ErrorKind::OcrNotInstalled);
    }
    throw Error(error.what());
  }
  return result;
}

}  // namespace

int OcrLanguageId(int languageIndex) {
  if (languageIndex < 0 || languageIndex >= static_cast<int>(kLanguageIds.size())) return 0;
  return kLanguageIds[static_cast<std::size_t>(languageIndex)];
}

bool RecognizePage(const RecognizeOptions& options, std::string& text,
                   LayoutDocument* document) {
  text.clear();
  const int languageId = OcrLanguageId(options.languageIndex);
  // This is checked before a temporary name is made or any file is written.
  if (!ocrengine::EngineInstalled(languageId)) {
    throw Error("ocr识别插件没有安装!", ErrorKind::OcrNotInstalled);
  }
  const std::string tempPath =
      options.tempPath.empty() ? NewTempFile("ocr_temp", ".tif") : options.tempPath;

  // Declared before preparation, so the list is purged however the call ends, including when
  // PreparePage or Recognise raises.
  const PurgeOnExit purge;
  PurgePendingTempImages();
  const PreparedPage page = PreparePage(options, tempPath);
  // Registered before recognition, so the exit purge deletes the file, or keeps it listed while it
  // cannot be removed.
  if (page.temporary) AddPendingTempImage(page.engineFile);

  EngineResult result = Recognise(page.engineFile, languageId);

  PageRecognition recognition;
  recognition.scale = page.scale;
  // The crop is passed on as origin plus width and height. Example: box 10,20,610,820 gives
  // 10,20,600,800.
  recognition.box = ContentBox{page.box.left, page.box.top, page.box.right - page.box.left,
                               page.box.bottom - page.box.top};
  recognition.imageWidth = page.width;
  recognition.imageHeight = page.height;
  recognition.textReported = result.textReported;
  if (result.textReported) recognition.words = std::move(result.words);
  // When a document is given, its writer produces the text; otherwise the words are joined
  // directly.
  text = document != nullptr ? WriteLayout(*document, recognition)
                             : AssemblePageText(recognition.words);
  // Every failure raises, so false is never returned.
  return true;
}

}  // namespace pixdoc::ocr
