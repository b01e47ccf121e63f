#include "ocr/page_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pixdoc::ocr {
namespace {

struct Case {
  const char* what;
  std::vector<std::pair<int, std::string>> words;  // region, text
  std::string text;
};

TEST(PageTextAssembler, JoinsLatinWithBlanksCjkWithoutAndRegionsWithLineBreaks) {
  const std::vector<Case> cases = {
      {"Latin in region 0, then CJK in region 1",
       {{0, "Hello"}, {0, "world"}, {1, "中文"}},
       " Hello world\r\n中文"},
      {"CJK words of one region", {{0, "开发"}, {0, "环境"}}, "开发环境"},
      {"first word outside region 0 starts with a line break",
       {{3, "Hello"}, {3, "there"}, {4, "x"}},
       "\r\nHello there\r\nx"},
      {"a Latin word after CJK in one region gets its blank", {{0, "中文"}, {0, "PDF"}}, "中文 PDF"},
      {"Latin-1 letters are below 255, U+00FF and Hangul are not",
       {{0, "é"}, {0, "ÿes"}, {0, "한국"}},
       " éÿes한국"},
      {"a character beyond the BMP counts as its high surrogate", {{0, "a"}, {0, "𠀀b"}}, " a𠀀b"},
      {"an empty word adds no blank", {{0, ""}, {0, "x"}}, " x"},
      {"returning to an earlier region is a new line as well",
       {{1, "a"}, {2, "b"}, {1, "c"}},
       "\r\na\r\nb\r\nc"},
      {"no words, no text", {}, ""},
  };
  for (const Case& c : cases) {
    PageTextAssembler assembler;
    for (const auto& [region, word] : c.words) assembler.Add(region, word);
    EXPECT_EQ(assembler.Text(), c.text) << c.what;
  }
}

}  // namespace
}  // namespace pixdoc::ocr
