/*
 * Escapes log text reversibly and tests UTF-8 by one shared check, SequenceLength, which decides
 * at each position whether the bytes there pass through or become \xHH. IsUtf8 and EscapeLogText
 * both walk a text with it. UnescapeLogText reads the escapes back in one left-to-right pass and
 * does not need it.
 */
#include "src/util/log_text.h"

namespace pixdoc {
namespace {

// Writes the byte as a backslash, x and two upper-case hex digits, indexing the table by each half
// of the byte, so 0xD6 becomes \xD6.
void AppendHex(std::string& out, unsigned char byte) {
  static const char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at text[at] (1 to 4), or 0
// when the bytes there are not one: overlong forms, surrogates, values above
// U+10FFFF and cut sequences are not well-formed.
size_t SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a second byte below A0 would be an overlong three-byte form, and after ED one above
    // 9F would encode a surrogate D800-DFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After F0 a second byte below 90 is overlong, and after F4 one above 8F would go past
    // U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // C0 and C1 (which could only start overlong forms), F5-FF and stray continuation bytes 80-BF
    // all end up here.
    return 0;
  }
  // A sequence cut off by the end of the text counts as not well-formed, so its lead byte and then
  // each following byte are escaped one by one.
  if (at + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(byte(i))) return 0;
  }
  return length;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = SequenceLength(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string EscapeLogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    const size_t length = SequenceLength(text, at);
    if (length == 0) {
      AppendHex(out, c);
      ++at;
    } else if (length == 1) {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            AppendHex(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++at;
    } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
      // A C1 control (U+0080-U+009F): terminals act on some of them.
      AppendHex(out, c);
      AppendHex(out, static_cast<unsigned char>(text[at + 1]));
      at += 2;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

std::string UnescapeLogText(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    if (c != '\\' || at + 1 >= line.size()) {
      out += c;
      continue;
    }
    const char next = line[at + 1];
    // EscapeLogText doubles every backslash, and the pair is read first here, so an original
    // "\x41" that was escaped to "\\x41" comes back unchanged rather than as "A".
    if (next == '\\' || next == 'r' || next == 'n' || next == 't') {
      out += next == '\\' ? '\\' : next == 'r' ? '\r' : next == 'n' ? '\n' : '\t';
      ++at;
    } else if (next == 'x' && at + 3 < line.size() && HexValue(line[at + 2]) >= 0 &&
               HexValue(line[at + 3]) >= 0) {
      // Both digits are checked before use, so "\xZ1" keeps its backslash; lower-case digits are
      // accepted as well.
      out += static_cast<char>(HexValue(line[at + 2]) * 16 + HexValue(line[at + 3]));
      at += 3;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace pixdoc
