#include "src/ocr/layout/page_text.h"

#include "src/ocr/layout/word_joining.h"

namespace pixdoc::ocr {

namespace {

// Whether the word starts with a character below code 255. A character
// outside the Basic Multilingual Plane counts as its first UTF-16 unit, a
// surrogate, which is far above; so does a malformed first byte.
bool StartsBelow255(std::string_view word) {
  if (word.empty()) return false;
  const auto lead = static_cast<unsigned char>(word[0]);
  if (lead < 0x80) return true;
  // Two-byte sequences C2 80 .. C3 BF cover U+0080 .. U+00FF; U+00FF itself
  // (C3 BF) is not below 255.
  if ((lead == 0xC2 || lead == 0xC3) && word.size() >= 2) {
    const auto next = static_cast<unsigned char>(word[1]);
    if ((next & 0xC0) != 0x80) return false;
    const unsigned code = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
    return code < 255;
  }
  return false;
}

}  // namespace

void PageTextAssembler::Add(int regionId, std::string_view word) {
  // Blanks between the words of one region follow their scripts: a rule by
  // character code alone would glue Russian and Korean words together.
  if (regionId != previousRegion_) {
    text_ += "\r\n";
    previousWord_.clear();
  } else if (previousWord_.empty() ? StartsBelow255(word) : BlankBetween(previousWord_, word)) {
    text_ += ' ';
  }
  text_ += word;
  if (!word.empty()) previousWord_ = word;
  previousRegion_ = regionId;
}

}  // namespace pixdoc::ocr
