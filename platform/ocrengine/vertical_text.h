// Text set in vertical columns (Chinese, Japanese, Korean): characters top
// to bottom, columns right to left. Layout analysis with the horizontal
// model finds such blocks but reads them poorly (or row by row across the
// columns); they are read again with the language's vertical model, and
// that reading replaces the horizontal one unless it finds far less.
#pragma once

#include <leptonica/allheaders.h>

#include <memory>
#include <string>

#include "platform/ocrengine/ocr_layout.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pixdoc::ocrengine {

// The vertical model of a language ("chi_tra_vert"), empty for a language
// without one.
[[nodiscard]] std::string VerticalModelName(int languageId);
// Whether the language has a vertical model and it is installed.
[[nodiscard]] bool VerticalModelInstalled(int languageId);
// Whether every language that has a vertical model has it installed.
[[nodiscard]] bool VerticalModelsInstalled();

// One Tesseract instance for the vertical models, loaded when first needed.
class VerticalReader {
 public:
  VerticalReader();
  ~VerticalReader();
  VerticalReader(const VerticalReader&) = delete;
  VerticalReader& operator=(const VerticalReader&) = delete;

  // Reads `area` of `page` as one block of vertical columns with the
  // language's vertical model; every word comes out vertical, columns in
  // reading order, coordinates in pixels of `page`. Throws
  // EngineError(NotInstalled) when the model cannot be loaded,
  // EngineError(RecognitionFailed) when the engine refuses the page.
  [[nodiscard]] OcrLayout Read(int languageId, PIX* page, const WordRect& area);

  // Reads all of `page` with the language's vertical model and the
  // engine's own layout analysis, as the engine's command reads a page with
  // that model, at `resolution` (0: the engine estimates it). Only the
  // words of the blocks it found set in columns are returned (vertical, in
  // its reading order); its `verticalBlocks` are those blocks. Throws as
  // Read.
  [[nodiscard]] OcrLayout ReadColumns(int languageId, PIX* page, int resolution);

 private:
  void Load(int languageId);

  std::unique_ptr<tesseract::TessBaseAPI> api_;
  int loadedLanguage_ = -1;
};

// `horizontal` with the text of its vertical blocks read by `reader` when
// that reading has about as many confidently read characters as the
// horizontal one in the same area, or more; `horizontal` unchanged when it has no vertical
// block, the language has no vertical model installed, or the horizontal
// reading holds up. A page with signs of columns (blocks that layout
// analysis found vertical, ink standing in columns) whose reading so far is
// unsure (fewer than half its characters read confidently) is also read
// whole with the vertical model (ReadColumns), and its columns, with the
// horizontal words beside them, are kept when they read clearly more
// confidently. Words above the vertical area come first, then its
// columns, then the rest; lines and blocks are numbered anew in that order.
// With `horizontalApi` (the horizontal model that read `page`; it is left
// holding a part of the page), the horizontal text above and below the
// columns is read again band by band as one block, and that reading kept
// when it reads more.
[[nodiscard]] OcrLayout WithVerticalText(OcrLayout horizontal, VerticalReader& reader,
                                         int languageId, PIX* page,
                                         tesseract::TessBaseAPI* horizontalApi = nullptr);

}  // namespace pixdoc::ocrengine
