// UTF-8 decoding for text that arrives through the C interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pdflib {

// Drops a leading EF BB BF.
std::string_view WithoutMarker(std::string_view text);

// Code points of UTF-8 text; raises Failure naming `what` for invalid UTF-8.
std::vector<char32_t> DecodeUtf8(std::string_view text, const char* what);

// UTF-16BE bytes of one code point (a surrogate pair above U+FFFF).
void AppendUtf16Be(std::string& out, char32_t code);

}  // namespace pdflib
