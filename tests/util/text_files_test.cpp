/*
 * Checks reading text files by byte order mark. DetectTextEncoding gives 1 for the UTF-8 mark, 2
 * for FF FE (UTF-16 little-endian) and 0 otherwise. ReadTextNarrow yields UTF-8 and ReadTextWide
 * UTF-16; both stop at a NUL and replace malformed input with U+FFFD, but unmarked bytes stay raw
 * in the narrow result. A maximum limits the count of whole characters. Missing or unreadable
 * files raise Error, and the UTF-8/UTF-16 converters round-trip.
 */
#include "src/util/text_files.h"

#include <gtest/gtest.h>

#include "src/util/error.h"
#include "tests/support/scratch_folder.h"

namespace pixdoc {
namespace {

using testing::ScratchFolder;

const std::string kUtf8Mark = "\xEF\xBB\xBF";
const std::string kUtf16Mark = "\xFF\xFE";

// Low byte first, matching the little-endian order that the FF FE mark announces.
std::string Utf16Bytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t u : text) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

struct TextCase {
  const char* label;
  std::string bytes;
  int kind;
  std::string narrow;
  std::u16string wide;
};

TEST(TextFiles, ReadsByTheByteOrderMark) {
  const TextCase cases[] = {
      {"only FF FE", kUtf16Mark, 2, "", u""},
      {"only the UTF-8 mark", kUtf8Mark, 1, "", u""},
      {"UTF-8 with mark", kUtf8Mark + "中文", 1, "中文", u"中文"},
      {"UTF-8 ends at NUL", kUtf8Mark + std::string("ab\0cd", 5), 1, "ab", u"ab"},
      {"UTF-8 malformed byte", kUtf8Mark + "a\xFF" "b", 1, "a\xEF\xBF\xBD" "b", u"a\uFFFDb"},
      {"UTF-8 beyond the BMP", kUtf8Mark + "\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80",
       u"\U0001F600"},
      {"UTF-16 with mark", kUtf16Mark + Utf16Bytes(u"中a"), 2, "中a", u"中a"},
      {"UTF-16 odd length", kUtf16Mark + std::string("A\0B", 3), 2, "A", u"A"},
      {"no mark", "abc\xFF", 0, "abc\xFF", u"abc\uFFFD"},
      {"two bytes of a mark", "\xEF\xBB", 0, "\xEF\xBB", u"\uFFFD\uFFFD"},
      {"empty", "", 0, "", u""},
  };
  ScratchFolder dir;
  int n = 0;
  for (const auto& c : cases) {
    std::string file = dir.Write("t" + std::to_string(n++) + ".txt", c.bytes);
    EXPECT_EQ(DetectTextEncoding(file), c.kind) << c.label;
    EXPECT_EQ(ReadTextNarrow(file, -1), c.narrow) << c.label;
    EXPECT_EQ(ReadTextWide(file, -1), c.wide) << c.label;
  }
}

TEST(TextFiles, MaximumCutsWholeCharacters) {
  ScratchFolder dir;
  std::string file = dir.Write("t.txt", kUtf8Mark + "中文字\xF0\x9F\x98\x80");
  // The maximum counts characters, not bytes or code units: 2 gives two Chinese characters (six
  // bytes), and 4 includes the emoji even though it takes two UTF-16 units. Here 0 reads the whole
  // text.
  EXPECT_EQ(ReadTextNarrow(file, 2), "中文");
  EXPECT_EQ(ReadTextWide(file, 2), u"中文");
  EXPECT_EQ(ReadTextWide(file, 4), u"中文字\U0001F600");
  EXPECT_EQ(ReadTextNarrow(file, 0), "中文字\xF0\x9F\x98\x80");
}

TEST(TextFiles, MissingOrUnreadableFilesRaise) {
  ScratchFolder dir;
  std::string missing = dir.Path() + "none.txt";
  for (auto read : {+[](const std::string& p) { (void)DetectTextEncoding(p); },
                    +[](const std::string& p) { (void)ReadTextNarrow(p, -1); },
                    +[](const std::string& p) { (void)ReadTextWide(p, -1); }}) {
    try {
      read(missing);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "文件不存在!" + missing);
    }
  }
  try {
    (void)ReadTextNarrow(dir.Path(), -1);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "文件读取失败!" + dir.Path());
  }
}

TEST(TextConversion, RoundTripsAndReplacesLoneSurrogates) {
  std::string text = "a中\xF0\x9F\x98\x80z";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t{0xD800}) + u"x"), "\xEF\xBF\xBDx");
  // Each byte of a malformed sequence becomes its own U+FFFD: two for the overlong NUL, three for
  // the encoded surrogate.
  EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong NUL
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
}

}  // namespace
}  // namespace pixdoc
