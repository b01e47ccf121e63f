#include "ocrengine/ocr_layout.h"

namespace pixdoc::ocrengine {

int OcrLayout::NumChars() const {
  int count = 0;
  for (const OcrWord& word : words) {
    for (const char byte : word.text) {
      // Every UTF-8 code point has exactly one byte that is not a continuation byte.
      if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
    }
  }
  return count;
}

}  // namespace pixdoc::ocrengine
