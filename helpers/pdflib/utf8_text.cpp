/*
 * Handles text that arrives from the C interface. WithoutMarker strips a leading UTF-8 byte order
 * mark. DecodeUtf8 strictly turns UTF-8 into code points, throwing Failure that names the input on
 * any malformed byte. AppendUtf16Be writes one code point as big-endian UTF-16.
 */
#include "helpers/pdflib/utf8_text.h"

#include "helpers/pdflib/pdf_failure.h"

namespace pdflib {

std::string_view WithoutMarker(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  }
  return text;
}

std::vector<char32_t> DecodeUtf8(std::string_view text, const char* what) {
  std::vector<char32_t> codes;
  // Each code point takes at least one byte, so the byte count is an upper bound.
  codes.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, code = lead & 0x07, minimum = 0x10000;
    } else {
      // Stray continuation bytes (0x80–0xBF) and lead bytes 0xF8 and above land here.
      throw Failure(std::string(what) + " is not valid UTF-8");
    }
    for (int k = 1; k <= extra; ++k) {
      // The sequence would run past the end, as in a lone E4 at the end of the text.
      if (i + k >= text.size()) {
        throw Failure(std::string(what) + " is not valid UTF-8 (cut off)");
      }
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        throw Failure(std::string(what) + " is not valid UTF-8");
      }
      code = (code << 6) | (next & 0x3F);
    }
    // minimum rejects overlong forms. For example, C0 80 decodes to 0, which is below 0x80.
    // Surrogates, and values above U+10FFFF such as F4 90 80 80 (0x110000), are rejected too.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      throw Failure(std::string(what) + " is not valid UTF-8");
    }
    codes.push_back(code);
    i += 1 + extra;
  }
  return codes;
}

void AppendUtf16Be(std::string& out, char32_t code) {
  auto put = [&out](unsigned unit) {
    out.push_back(static_cast<char>(unit >> 8));
    out.push_back(static_cast<char>(unit & 0xFF));
  };
  // Example: U+1F600 gives v = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit
  // is 0xDC00 + 0x200 = 0xDE00. No range check is made here, so callers pass only decoded, valid
  // code points.
  if (code >= 0x10000) {
    const unsigned v = static_cast<unsigned>(code) - 0x10000;
    put(0xD800 + (v >> 10));
    put(0xDC00 + (v & 0x3FF));
  } else {
    put(static_cast<unsigned>(code));
  }
}

}  // namespace pdflib
