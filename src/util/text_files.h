// Text files whose encoding is marked by a byte-order mark.
// Narrow text is UTF-8; wide text is UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace pixdoc {

// 0 no mark, 1 UTF-8 (EF BB BF), 2 UTF-16LE (FF FE). Raises "文件不存在!" + path.
[[nodiscard]] int DetectTextEncoding(std::string_view path);

// maximum > 0 cuts the result to that many characters (code points; a
// UTF-8 sequence or surrogate pair is never split); callers pass -1.
// Both raise "文件不存在!" + path when nothing is there and
// "文件读取失败!" + path when the file cannot be read.
//
// ReadTextNarrow: marked UTF-8 text after the mark up to its first NUL
// (malformed bytes become U+FFFD); marked UTF-16LE text converted to UTF-8;
// unmarked files: their bytes unchanged.
// ReadTextWide: the same texts as UTF-16; an unmarked file is read as UTF-8
// (this system's 8-bit text), up to its first NUL.
[[nodiscard]] std::string ReadTextNarrow(std::string_view path, int maximum);
[[nodiscard]] std::u16string ReadTextWide(std::string_view path, int maximum);

// Malformed input becomes U+FFFD; nothing else is dropped.
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view utf8);
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view utf16);
// Valid UTF-8 unchanged; each malformed byte becomes U+FFFD.
[[nodiscard]] std::string SanitizeUtf8(std::string_view text);

}  // namespace pixdoc
