/*
 * Reads a whole file as UTF-8 or UTF-16 text. It first sniffs the first three bytes for a
 * byte-order mark, then reads all bytes, strips the mark, converts as the mark says, and finally
 * cuts to a character count. ReadAllBytes raises on a folder or an unreadable file; the
 * conversions live in utf_conversion.cpp.
 */
#include "src/util/text_files.h"

#include <fstream>
#include <iterator>

#include "src/util/disk.h"
#include "src/util/error.h"

namespace pixdoc {
namespace {

std::string ReadAllBytes(std::string_view path) {
  // A folder is refused here, before any stream is opened on it.
  if (FolderExists(path)) throw Error("文件读取失败!" + std::string(path));
  std::ifstream in(std::string(path), std::ios::binary);
  if (!in) throw Error("文件读取失败!" + std::string(path));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error("文件读取失败!" + std::string(path));
  return bytes;
}

// UTF-8 text ends at its first NUL byte, as a C string would.
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::u16string Utf16Units(std::string_view bytes) {
  // Pairs bytes little-endian, so 41 00 gives u'A'; an odd last byte is dropped by the halving.
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t k = 0; k < units.size(); ++k) {
    units[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                     (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
  }
  return units;
}

// Cuts to the first `maximum` characters without splitting a UTF-8 sequence.
std::string CutNarrow(std::string text, int maximum) {
  if (maximum <= 0) return text;
  size_t i = 0;
  // Each step passes one lead byte and its 10xxxxxx continuation bytes: for "中文" with maximum 1, i
  // stops at 3 and one character remains.
  for (int count = 0; i < text.size() && count < maximum; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  text.resize(i);
  return text;
}

// Cuts to the first `maximum` characters without splitting a surrogate pair.
std::u16string CutWide(std::u16string text, int maximum) {
  if (maximum <= 0) return text;
  size_t i = 0;
  for (int count = 0; i < text.size() && count < maximum; ++count) {
    // A high surrogate followed by a low surrogate counts as one character; a lone surrogate
    // counts alone.
    bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    i += pair ? 2 : 1;
  }
  text.resize(i);
  return text;
}

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

}  // namespace


int DetectTextEncoding(std::string_view path) {
  if (!EntryExists(path)) throw Error("文件不存在!" + std::string(path));
  std::ifstream in(std::string(path), std::ios::binary);
  char head[3] = {};
  in.read(head, 3);
  // A file shorter than three bytes fails the read, so only the gcount bytes are compared; a
  // two-byte FF FE file still gives 2.
  std::string_view bytes(head, in ? 3 : static_cast<size_t>(in.gcount()));
  if (StartsWith(bytes, kUtf8Mark)) return 1;
  if (StartsWith(bytes, kUtf16Mark)) return 2;
  return 0;
}

std::string ReadTextNarrow(std::string_view path, int maximum) {
  int kind = DetectTextEncoding(path);
  std::string bytes = ReadAllBytes(path);
  std::string text;
  if (kind == 1) {
    // The mark is checked again on the bytes actually read; if they do not start with it, the text
    // stays empty.
    if (bytes.size() > 2 && StartsWith(bytes, kUtf8Mark)) {
      text = SanitizeUtf8(UpToNul(std::string_view(bytes).substr(3)));
    }
  } else if (kind == 2) {
    if (bytes.size() > 1 && StartsWith(bytes, kUtf16Mark)) {
      text = Utf16ToUtf8(Utf16Units(std::string_view(bytes).substr(2)));
    }
  } else {
    // Unmarked narrow text passes through with no NUL cut and no UTF-8 check.
    text = std::move(bytes);
  }
  return CutNarrow(std::move(text), maximum);
}

std::u16string ReadTextWide(std::string_view path, int maximum) {
  int kind = DetectTextEncoding(path);
  std::string bytes = ReadAllBytes(path);
  std::u16string text;
  if (kind == 1) {
    if (bytes.size() > 2 && StartsWith(bytes, kUtf8Mark)) {
      text = Utf8ToUtf16(UpToNul(std::string_view(bytes).substr(3)));
    }
  } else if (kind == 2) {
    if (bytes.size() > 1 && StartsWith(bytes, kUtf16Mark)) {
      text = Utf16Units(std::string_view(bytes).substr(2));
    }
  } else {
    // Unmarked text is this system's 8-bit text, which is UTF-8.
    text = Utf8ToUtf16(UpToNul(bytes));
  }
  return CutWide(std::move(text), maximum);
}

}  // namespace pixdoc
