// Text files whose encoding is marked by a byte-order mark.
// Narrow text is UTF-8; wide text is UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace pixdoc {

// 0 no mark, 1 UTF-8 (EF BB BF), 2 UTF-16LE (FF FE). Raises "文件不存在!" + path.
int DetectTextEncoding(std::string_view path);

// maximum > 0 cuts the result to that many characters; callers pass -1.
std::string ReadTextNarrow(std::string_view path, int maximum);
std::u16string ReadTextWide(std::string_view path, int maximum);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace pixdoc
