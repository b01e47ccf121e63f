#include "ocrengine/layout_reader.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace pixdoc::ocrengine {
namespace {

struct TextDeleter {
  void operator()(char* text) const { delete[] text; }
};
using TessText = std::unique_ptr<char[], TextDeleter>;

bool IsBlankText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

OcrLayout ReadLayout(tesseract::TessBaseAPI& api) {
  OcrLayout layout;
  TessText pageText(api.GetUTF8Text());
  if (pageText) layout.text = pageText.get();

  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return layout;
  int block = -1;
  int line = -1;
  bool blockHasWord = false;
  bool lineHasWord = false;
  do {
    if (it->IsAtBeginningOf(tesseract::RIL_BLOCK)) blockHasWord = false;
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) lineHasWord = false;
    TessText text(it->GetUTF8Text(tesseract::RIL_WORD));
    if (!text || IsBlankText(text.get())) continue;
    OcrWord word;
    if (!it->BoundingBox(tesseract::RIL_WORD, &word.rect.left, &word.rect.top,
                         &word.rect.right, &word.rect.bottom)) {
      continue;
    }
    if (!blockHasWord) {
      ++block;
      blockHasWord = true;
    }
    if (!lineHasWord) {
      ++line;
      lineHasWord = true;
    } else {
      word.blanksBefore = it->BlanksBeforeWord();
    }
    word.lineId = block;
    word.regionId = line;
    word.text = text.get();
    layout.words.push_back(std::move(word));
  } while (it->Next(tesseract::RIL_WORD));
  return layout;
}

}  // namespace pixdoc::ocrengine
