/*
 * Tests AppendWordPiece, which either merges a recognised piece into the last word of the list or
 * starts a new word. As the cases show, pieces on the same line with no blank before them join for
 * Korean and Latin text, while Chinese pieces stay apart, and a blank or a new line always starts
 * a new word. A joined word's box grows to cover all its pieces, and its confidence is the lowest
 * among them. The last test passes the words through WriteLayout and checks the Conf attributes in
 * the XML it produces.
 */
#include "src/ocr/layout/word_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/ocr/layout/layout_writer.h"

namespace pixdoc::ocr {
namespace {

// Each Piece becomes one RecognisedWord. Its line fills both line fields, and left and right
// become the box's horizontal edges, with top fixed at 5 and bottom at 25.
struct Piece {
  int line;
  std::string text;
  int left, right;
  bool blankBefore;
};

TEST(AppendWordPiece, JoinsPiecesWithoutABlankUnlessTheyAreChineseOrJapanese) {
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"Korean pieces of one word join",
       {{1, "보", 10, 30, true}, {1, "관", 32, 50, false}, {1, "소는", 52, 90, false},
        {1, "군청", 120, 160, true}},
       {"보관소는", "군청"}},
      {"Chinese words stay apart", {{1, "档案", 10, 50, true}, {1, "馆", 50, 70, false}},
       {"档案", "馆"}},
      {"Latin pieces without a blank join", {{1, "archi", 10, 50, true}, {1, "ve", 50, 70, false}},
       {"archive"}},
      {"a blank keeps words apart", {{1, "기록", 10, 50, true}, {1, "보관", 80, 120, true}},
       {"기록", "보관"}},
      {"a new line starts a new word", {{1, "기록", 10, 50, true}, {2, "보관", 10, 50, false}},
       {"기록", "보관"}},
      {"a first piece without a blank is a word", {{1, "기록", 10, 50, false}}, {"기록"}},
  };
  for (const Case& c : cases) {
    std::vector<RecognisedWord> words;
    for (const Piece& p : c.pieces) {
      AppendWordPiece(words, RecognisedWord{p.line, p.line, p.text, {p.left, 5, p.right, 25}},
                      p.blankBefore);
    }
    std::vector<std::string> texts;
    for (const RecognisedWord& word : words) texts.push_back(word.text);
    EXPECT_EQ(texts, c.words) << c.what;
  }
}

TEST(AppendWordPiece, AJoinedWordSpansTheBoxesOfItsPieces) {
  std::vector<RecognisedWord> words;
  AppendWordPiece(words, RecognisedWord{1, 1, "보", {10, 8, 30, 40}}, true);
  AppendWordPiece(words, RecognisedWord{1, 1, "관", {32, 5, 50, 38}}, false);
  // The merged box takes the outermost edge from either piece: left min(10,32)=10, top min(8,5)=5,
  // right max(30,50)=50, bottom max(40,38)=40.
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].rect.left, 10);
  EXPECT_EQ(words[0].rect.top, 5);
  EXPECT_EQ(words[0].rect.right, 50);
  EXPECT_EQ(words[0].rect.bottom, 40);
}

// A joined word is as certain as its least certain piece; a piece without a
// confidence takes nothing from it. The confidence goes into the document
// as Conf, and a word without one has none.
TEST(AppendWordPiece, AJoinedWordKeepsTheLeastConfidenceOfItsPieces) {
  std::vector<RecognisedWord> words;
  AppendWordPiece(words, RecognisedWord{1, 1, "보", {10, 8, 30, 40}, false, 91}, true);
  AppendWordPiece(words, RecognisedWord{1, 1, "관", {32, 5, 50, 38}, false, 64}, false);
  // A confidence of -1 means the piece has none. The joined word 보관소 keeps min(91,64)=64, and this
  // piece does not lower it.
  AppendWordPiece(words, RecognisedWord{1, 1, "소", {52, 5, 70, 38}, false, -1}, false);
  // 군청 has a blank before it, so it starts a new word whose only piece has -1, which leaves that
  // word with no confidence.
  AppendWordPiece(words, RecognisedWord{1, 1, "군청", {90, 5, 130, 38}, false, -1}, true);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].confidence, 64);
  LayoutDocument document;
  (void)WriteLayout(document, {.scale = 1,
                               .box = {0, 0, 200, 50},
                               .imageWidth = 200,
                               .imageHeight = 50,
                               .textReported = true,
                               .words = words});
  const std::string xml = document.XmlText();
  EXPECT_NE(xml.find("Text=\"보관소\" Conf=\"64\""), std::string::npos) << xml;
  // The search runs back from 군청 to the start of its own Word element and checks that no Conf
  // appears anywhere after that point.
  EXPECT_EQ(xml.find("Conf", xml.rfind("<Word", xml.find("군청"))), std::string::npos) << xml;
}

}  // namespace
}  // namespace pixdoc::ocr
