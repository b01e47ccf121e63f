// The text files' writers on pages made here: what a layout document gives
// them, where a turned page's boxes land on the stored image (judged by
// Leptonica turning real pixels), and files judged by xmllint: ALTO against
// the published 4.4 schema, hOCR as well-formed XHTML.
#include "src/ocr/text_layer/text_outputs.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <string>
#include <vector>

#include "src/ocr/page/page_orientation.h"
#include "tests/support/file_contents.h"
#include "tests/support/outside_tools.h"
#include "tests/support/scratch_folder.h"
#include "tests/text_outputs/text_output_checks.h"

namespace pixdoc::ocr {
namespace {

using pixdoc::testing::RunTool;
using pixdoc::testing::ToolResult;

LayoutDocument FromText(const std::string& xml) {
  LayoutDocument document;
  document.LoadText(xml, "test.xml");
  return document;
}

std::string Words(const std::string& words) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Data><Area Left=\"0\" Top=\"0\">" + words +
         "</Area></Data>";
}

TEST(ReadOutputPage, GroupsWordsIntoBlocksAndLinesWithTheBlanksOfTheTextLayer) {
  const OutputPage page = ReadOutputPage(FromText(Words(
      R"(<Word LineId="0" RegionId="0" Left="10" Top="20" Right="50" Bottom="40" Text="The" Conf="91"/>)"
      R"(<Word LineId="0" RegionId="0" Left="60" Top="20" Right="99" Bottom="40" Text="page" Conf="88"/>)"
      R"(<Word LineId="0" RegionId="1" Left="10" Top="50" Right="30" Bottom="70" Text="档案"/>)"
      R"(<Word LineId="0" RegionId="1" Left="30" Top="50" Right="50" Bottom="70" Text="馆"/>)"
      R"(<Word LineId="1" RegionId="2" Left="300" Top="10" Right="330" Bottom="90" Text="縣記" Vertical="1"/>)"
      R"(<Word LineId="1" RegionId="2" Left="300" Top="90" Right="330" Bottom="130" Text="錄" Vertical="1"/>)"
      R"(<Word LineId="1" RegionId="3" Left="10" Top="200" Bottom="220" Text="no"/>)"
      R"(<Word LineId="1" RegionId="3" Left="40" Top="200" Bottom="220" Text="right"/>)"
      R"(<Word LineId="1" RegionId="3" Left="40" Top="200" Right="60" Bottom="220" Text=""/>)")));
  ASSERT_EQ(page.blocks.size(), 2u);
  ASSERT_EQ(page.blocks[0].lines.size(), 2u);
  ASSERT_EQ(page.blocks[1].lines.size(), 2u);
  const OutputLine& latin = page.blocks[0].lines[0];
  ASSERT_EQ(latin.words.size(), 2u);
  EXPECT_FALSE(latin.words[0].blankBefore);
  EXPECT_TRUE(latin.words[1].blankBefore);
  EXPECT_EQ(latin.words[1].confidence, 88);
  EXPECT_EQ(latin.words[1].box.right, 99);
  const OutputLine& chinese = page.blocks[0].lines[1];
  EXPECT_FALSE(chinese.words[1].blankBefore);
  EXPECT_EQ(chinese.words[1].confidence, -1);
  const OutputLine& column = page.blocks[1].lines[0];
  EXPECT_TRUE(column.vertical);
  EXPECT_FALSE(page.blocks[1].lines[1].vertical);
  // Without Right: up to the next word of the line, the last one a height
  // per character on; a word without text is left out.
  const OutputLine& noRight = page.blocks[1].lines[1];
  ASSERT_EQ(noRight.words.size(), 2u);
  EXPECT_EQ(noRight.words[0].box.right, 40);
  EXPECT_EQ(noRight.words[1].box.right, 40 + 20 * 5);
  EXPECT_EQ(PlainTextPage(page), "The page\n档案馆\n縣記錄\nno right\n");
}

TEST(ReadOutputPage, ADocumentWithoutAreaIsAnEmptyPage) {
  EXPECT_TRUE(ReadOutputPage(FromText("<Data/>")).blocks.empty());
  EXPECT_TRUE(ReadOutputPage(LayoutDocument()).blocks.empty());
}

// A black box drawn on a stored image, turned by the page's turn as the
// recogniser sees it, is found again in the upright view; the box found
// there must come back onto the stored box.
TEST(StoredRect, BringsBoxesOfTheUprightViewBackOntoTheStoredImage) {
  const int width = 120;
  const int height = 80;
  const OutputRect stored{17, 9, 45, 31};
  PIX* page = pixCreate(width, height, 1);
  ASSERT_NE(page, nullptr);
  pixRasterop(page, stored.left, stored.top, stored.right - stored.left,
              stored.bottom - stored.top, PIX_SET, nullptr, 0, 0);
  for (const int turn : {0, 90, 180, 270}) {
    SCOPED_TRACE(turn);
    const imaging::PixPtr upright = TurnedPage(page, turn);
    BOX* found = nullptr;
    ASSERT_EQ(pixClipToForeground(upright.get(), nullptr, &found), 0);
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxGetGeometry(found, &x, &y, &w, &h);
    boxDestroy(&found);
    const OutputRect back = StoredRect({x, y, x + w, y + h}, width, height, turn);
    EXPECT_EQ(back.left, stored.left);
    EXPECT_EQ(back.top, stored.top);
    EXPECT_EQ(back.right, stored.right);
    EXPECT_EQ(back.bottom, stored.bottom);
  }
  pixDestroy(&page);
}

TEST(TextOutputPath, NamesTheFilesBesideThePdf) {
  EXPECT_EQ(TextOutputPath("/out/a.b/scan.pdf", kAltoOutput), "/out/a.b/scan.alto.xml");
  EXPECT_EQ(TextOutputPath("/out/scan.PDF", kHocrOutput), "/out/scan.hocr");
  EXPECT_EQ(TextOutputPath("/out/scan.pdf", kPlainTextOutput), "/out/scan.txt");
  EXPECT_EQ(TextOutputKinds(kPlainTextOutput | kAltoOutput),
            (std::vector<TextOutputKind>{kAltoOutput, kPlainTextOutput}));
}

// Three pages: horizontal lines with blanks and markup characters, an empty
// page, a turned page with a vertical column; a source name with bytes
// that are no UTF-8 and a control character.
std::vector<OutputPage> Pages() {
  OutputPage first;
  first.sourceName = "scan \"a\" & <b>\x01\xff.tif";
  first.width = 400;
  first.height = 300;
  first.blocks = {{{{false,
                     {{"R&D", {10, 20, 60, 40}, 93, false},
                      {"<\"x\">", {70, 20, 120, 40}, 100, true},
                      {"\x02tab\tend", {130, 20, 200, 40}, 0, true}}},
                    {false, {{"档案", {10, 50, 50, 70}, 80, false}, {"馆", {50, 50, 70, 70}, 79, false}}}}}};
  OutputPage empty;
  empty.sourceName = "scan.tif";
  empty.pageNumber = 1;
  empty.width = 400;
  empty.height = 300;
  OutputPage turned;
  turned.sourceName = "scan.tif";
  turned.pageNumber = 2;
  turned.width = 400;
  turned.height = 300;
  turned.turn = 90;
  turned.blocks = {{{{true, {{"縣記", {250, 10, 280, 90}, -1, false}, {"錄", {250, 90, 280, 130}, -1, false}}},
                     {false, {{"Seoul", {10, 200, 80, 220}, 70, false}, {"서울", {90, 200, 130, 220}, 60, true}}}}}};
  return {first, empty, turned};
}

TextSoftware Software() { return {"Tesseract", "5.3.0", "chi_tra, chi_tra_vert", Pages()[0].sourceName}; }

TEST(TextOutputFormats, AltoOfEveryKindOfPageIsValidAgainstTheSchema) {
  PIXDOC_REQUIRE_TOOLS("xmllint");
  const pixdoc::testing::ScratchFolder scratch;
  std::string alto = AltoHead(Software());
  for (const OutputPage& page : Pages()) alto += AltoPage(page);
  alto += AltoTail();
  const std::string path = scratch.File("scan.alto.xml");
  pixdoc::testing::WriteFile(path, alto);
  const ToolResult valid = ValidateAlto(path);
  EXPECT_EQ(valid.status, 0) << valid.out << valid.err << alto;

  const AltoDocument read = ReadAlto(path);
  ASSERT_EQ(read.pages.size(), 3u);
  EXPECT_EQ(read.pages[0].turn, 0);
  EXPECT_EQ(read.pages[2].turn, 90);
  ASSERT_EQ(read.pages[0].words.size(), 5u);
  EXPECT_EQ(read.pages[0].words[1].text, "<\"x\">");
  EXPECT_EQ(read.spaces, 3);  // between the Latin words and between the Korean ones
  // The column of the page turned by 90 degrees lies across the stored
  // image (300 pixels high): x from its top to its bottom in the upright
  // view, y from 300 - 280 to 300 - 250.
  const AltoWord& column = read.pages[2].words[0];
  EXPECT_EQ(column.text, "縣記");
  EXPECT_EQ(column.box.left, 10);
  EXPECT_EQ(column.box.top, 20);
  EXPECT_EQ(column.box.right, 90);
  EXPECT_EQ(column.box.bottom, 50);
  EXPECT_NE(alto.find("BASEDIRECTION=\"ttb\""), std::string::npos);
  EXPECT_NE(alto.find("<softwareName>Tesseract</softwareName>"), std::string::npos);
  EXPECT_NE(alto.find("WC=\"0.93\""), std::string::npos);
  EXPECT_NE(alto.find("WC=\"1.00\""), std::string::npos);
}

TEST(TextOutputFormats, HocrIsWellFormedXhtmlWithTheSpecifiedProperties) {
  PIXDOC_REQUIRE_TOOLS("xmllint");
  const pixdoc::testing::ScratchFolder scratch;
  std::string hocr = HocrHead(Software());
  for (const OutputPage& page : Pages()) hocr += HocrPage(page);
  hocr += HocrTail();
  const std::string path = scratch.File("scan.hocr");
  pixdoc::testing::WriteFile(path, hocr);
  const ToolResult wellFormed = RunTool({"xmllint", "--nonet", "--noout", path});
  EXPECT_EQ(wellFormed.status, 0) << wellFormed.err << hocr;

  const std::vector<HocrPageRead> pages = ReadHocr(path);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[2].ppageno, 2);
  EXPECT_EQ(pages[0].image, "scan \\\"a\\\" & <b>\xEF\xBF\xBD\xEF\xBF\xBD.tif");
  ASSERT_EQ(pages[0].words.size(), 5u);
  EXPECT_EQ(pages[0].words[0].confidence, 93);
  EXPECT_EQ(pages[2].words[0].box.top, 20);
  for (const char* property : {"ocr-system", "ocr-capabilities", "ocr_page", "ocr_carea",
                               "ocr_line", "ocrx_word", "x_wconf", "textangle 90"}) {
    EXPECT_NE(hocr.find(property), std::string::npos) << property;
  }
}

TEST(TextOutputFormats, PlainTextSeparatesPagesByAFormFeed) {
  std::string text;
  for (const OutputPage& page : Pages()) text += PlainTextPage(page);
  EXPECT_EQ(text, "R&D <\"x\"> \x02tab\tend\n档案馆\n\f\f縣記錄\nSeoul 서울\n");
}

}  // namespace
}  // namespace pixdoc::ocr
