/*
 * Checks how PageTextAssembler joins a sequence of (region, word) pairs into page text. Each case
 * in the table is fed to a fresh assembler in order, and the result is compared with the expected
 * text. The cases pin down several rules: blanks between alphabetic words, none between CJK or
 * full-width neighbours, and a line break at each change of region, even back to an earlier one.
 * They also cover the leading blank or line break before the first word.
 */
#include "src/ocr/layout/page_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pixdoc::ocr {
namespace {

struct Case {
  // Streamed into the failure message so the failing case is named.
  const char* what;
  // Pairs are added in this order, and region numbers need not rise.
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
      {"a first word below code 255 gets a blank, U+00FF and Hangul do not",
       {{0, "é"}, {0, "x"}}, " é x"},
      {"a first word of U+00FF", {{0, "ÿes"}}, "ÿes"},
      {"a first word in Hangul", {{0, "한국"}}, "한국"},
      {"Korean words keep their blanks", {{2, "한국어"}, {2, "문서"}, {2, "검색"}}, "\r\n한국어 문서 검색"},
      {"Russian words keep their blanks", {{2, "Привет"}, {2, "мир"}}, "\r\nПривет мир"},
      {"Japanese kana and kanji join", {{2, "日本語"}, {2, "の"}, {2, "文書"}}, "\r\n日本語の文書"},
      {"full-width punctuation joins its Chinese neighbours",
       {{2, "开发"}, {2, "，"}, {2, "环境"}}, "\r\n开发，环境"},
      {"Latin beside a character beyond the BMP keeps its blank", {{0, "a"}, {0, "𠀀b"}}, " a 𠀀b"},
      {"an empty word adds no blank", {{0, ""}, {0, "x"}}, " x"},
      {"an empty word between two Chinese words joins nothing apart",
       {{1, "开发"}, {1, ""}, {1, "环境"}}, "\r\n开发环境"},
      {"returning to an earlier region is a new line as well",
       {{1, "a"}, {2, "b"}, {1, "c"}},
       "\r\na\r\nb\r\nc"},
      {"no words, no text", {}, ""},
  };
  for (const Case& c : cases) {
    // A new assembler per case, so no case inherits an earlier case's words or current region.
    PageTextAssembler assembler;
    for (const auto& [region, word] : c.words) assembler.Add(region, word);
    EXPECT_EQ(assembler.Text(), c.text) << c.what;
  }
}

}  // namespace
}  // namespace pixdoc::ocr
