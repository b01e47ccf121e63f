// Where the recogniser's words of one line are separated by a blank: scripts
// written without blanks between words (Han, kana, CJK punctuation and
// full-width forms) join, every other script keeps its blanks.
#pragma once

#include <string_view>

namespace pixdoc::ocr {

// Whether `word` and `next` are separated by a blank: always, unless the
// last character of `word` and the first of `next` both belong to scripts
// written without blanks. Korean Hangul and Cyrillic keep their blanks. An
// empty word has no characters to join: false. Text is UTF-8.
[[nodiscard]] bool BlankBetween(std::string_view word, std::string_view next);

// Whether `word` begins with a character of a script written without blanks
// (the scripts BlankBetween joins); false for an empty word.
[[nodiscard]] bool StartsWithoutBlanks(std::string_view word);

}  // namespace pixdoc::ocr
