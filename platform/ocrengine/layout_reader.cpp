#include "ocrengine/layout_reader.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <vector>

namespace pixdoc::ocrengine {
namespace {

struct TextDeleter {
  void operator()(char* text) const { delete[] text; }
};
using TessText = std::unique_ptr<char[], TextDeleter>;

bool IsBlankText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The recogniser's box of the last character of a Chinese word can reach far
// into the words after it (seen here: a two-character word 391 pixels wide
// whose characters span 110). A word on a line ends where the next one
// starts at the latest, so that boxes neither overlap nor cover other words.
void EndWordsAtTheNextWord(std::vector<OcrWord>& words) {
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    OcrWord& word = words[i];
    const OcrWord& next = words[i + 1];
    if (next.regionId != word.regionId) continue;
    if (next.rect.left > word.rect.left && word.rect.right > next.rect.left) {
      word.rect.right = next.rect.left;
    }
  }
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
  EndWordsAtTheNextWord(layout.words);
  return layout;
}

}  // namespace pixdoc::ocrengine
