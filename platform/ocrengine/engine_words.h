// What the horizontal and the vertical reader do alike with the engine's
// words: take its text, skip blank words, and keep each word's box off the
// next word's.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/ocrengine/ocr_layout.h"

namespace pixdoc::ocrengine {

// Text the engine hands over (GetUTF8Text), which is freed with delete[].
using TessText = std::unique_ptr<char[]>;

// Whether `text` holds nothing but blanks and line ends.
[[nodiscard]] bool IsBlankText(std::string_view text);

// Which way the words of a block follow each other.
enum class WordsRun {
  AcrossLines,   // horizontal text: left to right
  DownColumns,   // vertical text: top to bottom
};

// The recogniser's box of a word's last character can reach far into the
// words after it (seen here: a two-character Chinese word 391 pixels wide
// whose characters span 110). A word ends where the next word of its block
// starts at the latest, so that boxes neither overlap nor cover other words.
void EndWordsAtTheNextWord(std::vector<OcrWord>& words, WordsRun run);

}  // namespace pixdoc::ocrengine
