/*
 * Checks that EscapeLogText turns any byte string into one visible line of well-formed UTF-8, and
 * that UnescapeLogText gives back exactly the input. A table pins the escaped form for controls,
 * stray or malformed bytes and backslashes. A brute-force test round-trips every single byte and
 * every byte pair around a literal "\x". A third test covers each C0 control, DEL and each C1
 * control. IsOneSafeLine is the check that all three tests apply to the output.
 */
#include "src/util/log_text.h"

#include <gtest/gtest.h>

#include <string>

#include "src/util/text_files.h"

namespace pixdoc {
namespace {

// A log line is one line of valid UTF-8 without control characters.
bool IsOneSafeLine(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // C1 controls U+0080..U+009F are encoded as C2 80..C2 9F, so a C2 lead byte followed by a byte
    // up to 9F is one of them: C2 9B is rejected, but C2 A0 (U+00A0) passes.
    const bool c1 = c == 0xC2 && i + 1 < line.size() &&
                    static_cast<unsigned char>(line[i + 1]) <= 0x9F;
    if (c1) return false;
  }
  // The line counts as well-formed only when SanitizeUtf8 leaves it unchanged.
  return SanitizeUtf8(line) == line;  // well-formed UTF-8
}

TEST(EscapeLogText, TurnsControlsAndStrayBytesIntoVisibleText) {
  // Valid UTF-8, such as the Chinese path, U+00A0 and the four-byte character, passes through as
  // is. Each malformed byte becomes its own uppercase \xHH, and each literal backslash is doubled
  // so that "\n" typed in a name is not read back as a newline.
  const struct {
    const char* name;
    std::string text;
    std::string line;
  } cases[] = {
      {"ordinary Chinese name", "/扫描/卷1/第 1 页.tif", "/扫描/卷1/第 1 页.tif"},
      {"CR LF forging a verdict line", "/in/a\r\n处理结果:合格\r\n.jpg",
       "/in/a\\r\\n处理结果:合格\\r\\n.jpg"},
      {"message with its path on a line of its own", "文件删除失败\r\n/out/a.pdf",
       "文件删除失败\\r\\n/out/a.pdf"},
      {"ESC sequence", "a\x1b[2J\x1b]0;title\x07.jpg", "a\\x1B[2J\\x1B]0;title\\x07.jpg"},
      {"tab, NUL and DEL", std::string("a\tb\0c\x7f", 6), "a\\tb\\x00c\\x7F"},
      {"C1 control CSI", "a\xc2\x9b" "31mb", "a\\xC2\\x9B31mb"},
      {"U+00A0 is no control", "a\xc2\xa0z", "a\xc2\xa0z"},
      {"backslash", "a\\b\\\\c", "a\\\\b\\\\\\\\c"},
      {"text that looks escaped", "a\\nb\\x41", "a\\\\nb\\\\x41"},
      {"GBK bytes", "\xb4\xa6\xc0\xed.tif", "\\xB4\\xA6\\xC0\\xED.tif"},
      {"lone continuation byte", "a\x80z", "a\\x80z"},
      {"cut sequence at the end", "a\xe4\xb8", "a\\xE4\\xB8"},
      {"overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
      {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"four-byte character", "\xf0\x9f\x93\x84", "\xf0\x9f\x93\x84"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = EscapeLogText(c.text);
    EXPECT_EQ(line, c.line);
    EXPECT_TRUE(IsOneSafeLine(line));
    // The escaping must lose nothing: unescaping the line gives the original bytes.
    EXPECT_EQ(UnescapeLogText(line), c.text);
  }
}

TEST(EscapeLogText, EveryByteStringComesBackUnchanged) {
  // All single bytes, and every pair of bytes around a backslash and an "x".
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    ASSERT_EQ(UnescapeLogText(EscapeLogText(one)), one) << a;
    for (int b = 0; b < 256; ++b) {
      // Byte a sits before a literal backslash-x and byte b after it, so an escaped byte next to
      // text that looks like an escape must still unescape to the same four bytes.
      const std::string text = {static_cast<char>(a), '\\', 'x', static_cast<char>(b)};
      ASSERT_EQ(UnescapeLogText(EscapeLogText(text)), text) << a << " " << b;
      const std::string line = EscapeLogText(text);
      // Whatever the bytes, no CR or LF may survive to split the log line.
      ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos);
    }
  }
}

// Every control character, C0, DEL and each C1 control U+0080-U+009F, ends
// up visible in a line of its own, and comes back unchanged.
TEST(EscapeLogText, EveryControlCharacterIsVisible) {
  for (unsigned code = 0; code <= 0x9F; ++code) {
    SCOPED_TRACE(code);
    std::string character;
    if (code < 0x80) {
      character = std::string(1, static_cast<char>(code));
    } else {
      // A C1 control is U+0080..U+009F in its two-byte UTF-8 form, so the lead byte C2 is followed
      // by the code itself.
      character = {static_cast<char>(0xC2), static_cast<char>(code)};
    }
    const std::string text = "a" + character + "z";
    const std::string line = EscapeLogText(text);
    EXPECT_TRUE(IsOneSafeLine(line)) << line;
    EXPECT_EQ(UnescapeLogText(line), text);
    if (code >= 0x80) {
      static const char kDigits[] = "0123456789ABCDEF";
      // Both bytes of a C1 control are escaped. For code 0x9B the digits are kDigits[9] and
      // kDigits[0xB], giving "a\xC2\x9Bz" written out as text.
      EXPECT_EQ(line, std::string("a\\xC2\\x") + kDigits[code >> 4] + kDigits[code & 0xF] + "z");
    }
  }
}

}  // namespace
}  // namespace pixdoc
