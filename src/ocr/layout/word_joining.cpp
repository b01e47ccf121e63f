#include "src/ocr/layout/word_joining.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace pixdoc::ocr {
namespace {

char32_t DecodeAt(std::string_view s, size_t i, size_t* length) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (i + n > s.size()) n = 1;
  char32_t c = n == 1 ? lead : n == 2 ? (lead & 0x1F) : n == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (size_t k = 1; k < n; ++k) c = (c << 6) | (b(i + k) & 0x3F);
  *length = n;
  return c;
}

std::optional<char32_t> FirstCharacter(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t length = 0;
  return DecodeAt(s, 0, &length);
}

std::optional<char32_t> LastCharacter(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  size_t length = 0;
  return DecodeAt(s, i, &length);
}

// Scripts and punctuation written without blanks between words.
bool JoinsWithoutBlank(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) ||    // CJK radicals, Kangxi radicals
         (c >= 0x3000 && c <= 0x30FF) ||    // CJK punctuation, Hiragana, Katakana
         (c >= 0x31F0 && c <= 0x31FF) ||    // Katakana phonetic extensions
         (c >= 0x3400 && c <= 0x4DBF) ||    // CJK extension A
         (c >= 0x4E00 && c <= 0x9FFF) ||    // CJK unified ideographs
         (c >= 0xF900 && c <= 0xFAFF) ||    // CJK compatibility ideographs
         (c >= 0xFF00 && c <= 0xFFEF) ||    // half- and full-width forms
         (c >= 0x20000 && c <= 0x3FFFF);    // CJK extensions B and later
}

}  // namespace

bool StartsWithoutBlanks(std::string_view word) {
  const std::optional<char32_t> first = FirstCharacter(word);
  return first && JoinsWithoutBlank(*first);
}

bool BlankBetween(std::string_view word, std::string_view next) {
  const std::optional<char32_t> last = LastCharacter(word);
  const std::optional<char32_t> first = FirstCharacter(next);
  if (!last || !first) return false;
  return !(JoinsWithoutBlank(*last) && JoinsWithoutBlank(*first));
}

}  // namespace pixdoc::ocr
