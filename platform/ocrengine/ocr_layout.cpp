#include "platform/ocrengine/ocr_layout.h"

namespace pixdoc::ocrengine {

namespace {

int CodePoints(const std::string& text) {
  int count = 0;
  for (const char byte : text) {
    // Every UTF-8 code point has exactly one byte that is not a continuation byte.
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

int OcrLayout::NumChars() const {
  int count = 0;
  for (const OcrWord& word : words) count += CodePoints(word.text);
  return count;
}

int OcrLayout::ConfidentChars(float minConfidence) const {
  int count = 0;
  for (const OcrWord& word : words) {
    if (word.confidence >= minConfidence) count += CodePoints(word.text);
  }
  return count;
}

}  // namespace pixdoc::ocrengine
