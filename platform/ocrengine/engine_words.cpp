/*
 * Tests for blank word text, and trimming of word boxes so each ends where the next word of its
 * line starts, across or downward.
 */
#include "platform/ocrengine/engine_words.h"

namespace pixdoc::ocrengine {

bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void EndWordsAtTheNextWord(std::vector<OcrWord>& words, WordsRun run) {
  const bool across = run == WordsRun::AcrossLines;
  int WordRect::*const start = across ? &WordRect::left : &WordRect::top;
  int WordRect::*const end = across ? &WordRect::right : &WordRect::bottom;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    WordRect& word = words[i].rect;
    const OcrWord& next = words[i + 1];
    if (next.regionId != words[i].regionId) continue;
    // Only a later-starting word the box reaches into trims it: boxes 10..60 then 40..80 become
    // 10..40; a next word starting at or before this start changes nothing.
    if (next.rect.*start > word.*start && word.*end > next.rect.*start) {
      word.*end = next.rect.*start;
    }
  }
}

}  // namespace pixdoc::ocrengine
