#include "src/util/name_order.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>

namespace pixdoc {
namespace {

// The C.UTF-8 locale gives the full Unicode simple upper-case mapping
// whatever the process's own locale is, so the order does not change with
// the user's settings.
locale_t UpperCaseLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

std::uint32_t UpperCase(std::uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  const locale_t locale = UpperCaseLocale();
  if (locale == static_cast<locale_t>(0)) return c;
  return static_cast<std::uint32_t>(towupper_l(static_cast<wint_t>(c), locale));
}

// Decodes one character at text[i]; a byte that does not start a
// well-formed sequence is returned as 0x110000 + byte, after every character.
std::uint32_t NextCharacter(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  int length = 0;
  std::uint32_t c = 0, lowest = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, lowest = 0x10000;
  }
  bool wellFormed = length > 0 && i + length <= text.size();
  for (int k = 1; wellFormed && k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) wellFormed = false;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  if (!wellFormed || c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0x110000 + lead;
  }
  i += length;
  return c;
}

// The UTF-16 code units a character is compared by: a character beyond the
// basic plane is a surrogate pair, which sorts between U+D7FF and U+E000.
void AppendUnits(std::uint32_t c, std::u32string& units) {
  if (c >= 0x10000 && c <= 0x10FFFF) {
    c -= 0x10000;
    units.push_back(0xD800 + (c >> 10));
    units.push_back(0xDC00 + (c & 0x3FF));
  } else {
    units.push_back(c);
  }
}

std::u32string CollationKey(std::string_view name) {
  std::u32string units;
  units.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) AppendUnits(UpperCase(NextCharacter(name, i)), units);
  return units;
}

}  // namespace

bool NameComesBefore(std::string_view a, std::string_view b) {
  const std::u32string keyA = CollationKey(a), keyB = CollationKey(b);
  if (keyA != keyB) return keyA < keyB;
  return a < b;
}

void SortNames(std::vector<std::string>& names) {
  // Keys are made once per name, not once per comparison.
  std::vector<std::pair<std::u32string, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& name : names) keyed.emplace_back(CollationKey(name), std::move(name));
  std::sort(keyed.begin(), keyed.end());
  names.clear();
  for (auto& entry : keyed) names.push_back(std::move(entry.second));
}

}  // namespace pixdoc
