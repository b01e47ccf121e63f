/*
 * Merges a word piece into the previous word when the recogniser saw no blank before it, growing
 * that word's text and box; otherwise the piece is appended.
 */
#include "src/ocr/layout/word_pieces.h"

#include <algorithm>
#include <utility>

#include "src/ocr/layout/word_joining.h"

namespace pixdoc::ocr {

void AppendWordPiece(std::vector<RecognisedWord>& words, RecognisedWord word, bool blankBefore) {
  if (!blankBefore && !words.empty()) {
    RecognisedWord& last = words.back();
    // Pieces join only within one line, region and writing direction, and only where BlankBetween
    // would put a blank between them, so Han and kana pieces stay apart.
    if (last.lineId == word.lineId && last.regionId == word.regionId &&
        last.vertical == word.vertical &&
        BlankBetween(last.text, word.text)) {
      last.text += word.text;
      last.rect.left = std::min(last.rect.left, word.rect.left);
      last.rect.top = std::min(last.rect.top, word.rect.top);
      last.rect.right = std::max(last.rect.right, word.rect.right);
      last.rect.bottom = std::max(last.rect.bottom, word.rect.bottom);
      // The joined word is as certain as its least certain piece.
      if (word.confidence >= 0 && (last.confidence < 0 || word.confidence < last.confidence)) {
        last.confidence = word.confidence;
      }
      return;
    }
  }
  words.push_back(std::move(word));
}

}  // namespace pixdoc::ocr
