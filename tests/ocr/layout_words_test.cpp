/*
 * Tests ReadLayout, which turns a LayoutDocument into a PageLayout: the Bl_bz scale, whether an
 * Area exists along with its Left and Top, and each Word's region, block, edges, text and optional
 * vertical or sloped data. Documents come either from WriteLayout, to check the round trip, or
 * from literal XML through LoadText. Missing required attributes and unacceptable numbers raise an
 * Error naming the element, the attribute and the text found. A missing Bl_bz means scale 1, and a
 * missing Area means no words.
 */
#include "src/ocr/layout/layout_words.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "src/ocr/layout/layout_writer.h"
#include "src/util/error.h"

namespace pixdoc::ocr {
namespace {

LayoutDocument FromText(const std::string& xml) {
  LayoutDocument document;
  // Parses the XML from the string, so these tests need no scratch files.
  document.LoadText(xml, "test.xml");
  return document;
}

// Reads a layout straight from XML text, the form most cases here use.
PageLayout Read(const std::string& xml) { return ReadLayout(FromText(xml)); }

TEST(ReadLayout, ReadsWhatTheWriterWrote) {
  LayoutDocument document;
  (void)WriteLayout(document,
                    {.scale = 1,
                     .box = {0, 0, 640, 480},
                     .imageWidth = 640,
                     .imageHeight = 480,
                     .textReported = true,
                     .words = {{.lineId = 7, .regionId = 0, .text = "开发", .rect = {10, 20, 50, 40}},
                               {.lineId = 7, .regionId = 0, .text = "环境", .rect = {50, 22, 90, 41}}}});
  const PageLayout layout = ReadLayout(document);
  EXPECT_EQ(layout.scale, 1);
  ASSERT_TRUE(layout.hasArea);
  EXPECT_EQ(layout.areaLeft, 0);
  ASSERT_EQ(layout.words.size(), 2u);
  EXPECT_EQ(layout.words[1].regionId, 0);
  EXPECT_EQ(layout.words[1].left, 50);
  EXPECT_EQ(layout.words[1].top, 22);
  EXPECT_EQ(layout.words[1].bottom, 41);
  EXPECT_EQ(layout.words[1].text, "环境");
  // The lineId given to the writer comes back as blockId.
  EXPECT_EQ(layout.words[1].blockId, 7);
}

// The block (LineId) only groups lines for their sizes: a foreign document
// without it, or with something other than a whole number in it, is read
// as before, the word in no block.
TEST(ReadLayout, ABlockThatIsNoWholeNumberIsNoBlock) {
  auto word = [](const std::string& lineId) {
    return "<Data><Area Left=\"0\" Top=\"0\"><Word " + lineId +
           " RegionId=\"0\" Left=\"1\" Top=\"2\" Bottom=\"9\" Text=\"a\"/></Area></Data>";
  };
  const std::vector<std::pair<std::string, int>> cases = {
      {"LineId=\" 3 \"", 3}, {"", -1}, {"LineId=\"x\"", -1}, {"LineId=\"-2\"", -1},
      {"LineId=\"99999999999\"", -1}};
  for (const auto& [attribute, block] : cases) {
    const PageLayout layout = Read(word(attribute));
    ASSERT_EQ(layout.words.size(), 1u) << attribute;
    EXPECT_EQ(layout.words[0].blockId, block) << attribute;
  }
}

// A word of a vertical column carries Vertical="1" and its right edge back
// to the text layer; a horizontal word carries no such attribute.
TEST(ReadLayout, VerticalWordsComeBackVerticalWithTheirWidth) {
  LayoutDocument document;
  (void)WriteLayout(document,
                    {.scale = 1,
                     .box = {0, 0, 640, 480},
                     .imageWidth = 640,
                     .imageHeight = 480,
                     .textReported = true,
                     .words = {{.lineId = 0, .regionId = 0, .text = "标题", .rect = {10, 5, 90, 30}},
                               {.lineId = 1,
                                .regionId = 1,
                                .text = "档案",
                                .rect = {600, 40, 640, 120},
                                .vertical = true}}});
  const std::string xml = document.XmlText();
  // The written Vertical attribute follows Text directly, which the search for the joined string
  // relies on.
  EXPECT_NE(xml.find("Text=\"档案\" Vertical=\"1\""), std::string::npos) << xml;
  EXPECT_EQ(xml.find("Text=\"标题\" Vertical"), std::string::npos) << xml;
  const PageLayout layout = ReadLayout(document);
  ASSERT_EQ(layout.words.size(), 2u);
  EXPECT_FALSE(layout.words[0].vertical);
  EXPECT_TRUE(layout.words[1].vertical);
  // A vertical word keeps its Right edge, taken from the rect's right edge, 640.
  EXPECT_EQ(layout.words[1].right, 640);
  EXPECT_TRUE(Read("<Data><Area Left='0' Top='0'><Word RegionId='0' Left='1' Top='2' Right='5' "
                   "Bottom='9' Text='x' Vertical='1'/></Area></Data>")
                  .words[0]
                  .vertical);
  // A vertical word without Right is refused, because its width cannot be known.
  EXPECT_THROW((void)Read("<Data><Area Left='0' Top='0'><Word RegionId='0' Left='1' Top='2' "
                          "Bottom='9' Text='x' Vertical='1'/></Area></Data>"),
               Error);
}

// A word of a line of a crooked page carries its baseline (in source
// pixels: the recognition scale and the crop undone) and the line's slope
// to the text layer; a word of a level line carries neither.
TEST(ReadLayout, SlopedWordsComeBackWithTheirBaseline) {
  LayoutDocument document;
  (void)WriteLayout(document,
                    {.scale = 0.5,
                     .box = {100, 200, 640, 480},
                     .imageWidth = 1000,
                     .imageHeight = 1000,
                     .textReported = true,
                     .words = {{.lineId = 0, .regionId = 0, .text = "level", .rect = {10, 5, 90, 30}},
                               {.lineId = 1,
                                .regionId = 1,
                                .text = "crooked",
                                .rect = {10, 40, 90, 70},
                                .sloped = true,
                                .baseline = 60,
                                .slope = -0.0625}}});
  const std::string xml = document.XmlText();
  EXPECT_EQ(xml.find("Text=\"level\" Baseline"), std::string::npos) << xml;
  // Baseline 60 at scale 0.5 is 120 source pixels, and adding back the box's top of 200 gives 320.
  // The slope is written unchanged.
  EXPECT_NE(xml.find("Text=\"crooked\" Baseline=\"320\" Slope=\"-0.0625\""), std::string::npos)
      << xml;
  const PageLayout layout = ReadLayout(document);
  ASSERT_EQ(layout.words.size(), 2u);
  EXPECT_FALSE(layout.words[0].sloped);
  EXPECT_TRUE(layout.words[1].sloped);
  EXPECT_EQ(layout.words[1].baseline, 320);
  EXPECT_EQ(layout.words[1].slope, -0.0625);

  // Both attributes or none; a slope steeper than 45 degrees or no number
  // is refused with what was found.
  const std::string head = "<Data><Area Left='0' Top='0'><Word RegionId='0' Left='1' Top='2' "
                           "Bottom='9' Text='x' ";
  // A Baseline or a Slope on its own is ignored rather than refused, and the word reads as level.
  EXPECT_FALSE(Read(head + "Baseline='5'/></Area></Data>").words[0].sloped);
  EXPECT_FALSE(Read(head + "Slope='0.1'/></Area></Data>").words[0].sloped);
  // -280 is steeper than 45 degrees, and nan, inf, a trailing x and the empty string are not
  // usable finite numbers. Each is refused with the text exactly as found.
  for (const char* slope : {"-280", "nan", "inf", "0.1x", ""}) {
    try {
      (void)Read(head + "Baseline='5' Slope='" + slope + "'/></Area></Data>");
      ADD_FAILURE() << "no error for Slope " << slope;
    } catch (const Error& error) {
      EXPECT_EQ(error.Message(), std::string("OCR文档数据无效!Word Slope=\"") + slope + "\"");
    }
  }
}

TEST(ReadLayout, FindsElementsInOtherLetterCaseAndDeeperNesting) {
  const PageLayout layout = Read(
      "<Data><BL_BZ>0.5</BL_BZ><Page><AREA Left='3' Top='4'>"
      "<Word RegionId='2' Left='1' Top='2' Bottom='9' Text='x'/></AREA></Page></Data>");
  // BL_BZ and AREA match despite their letter case, and Area is found even though it sits inside
  // Page.
  EXPECT_EQ(layout.scale, 0.5);
  ASSERT_TRUE(layout.hasArea);
  EXPECT_EQ(layout.areaLeft, 3);
  EXPECT_EQ(layout.areaTop, 4);
  ASSERT_EQ(layout.words.size(), 1u);
  EXPECT_EQ(layout.words[0].regionId, 2);
}

TEST(ReadLayout, MissingBlBzMeansScaleOneAndMissingAreaMeansNoText) {
  const PageLayout noScale = Read(
      "<Data><Area Left='0' Top='0'><Word RegionId='0' Left='1' Top='2' Bottom='3' Text='a'/>"
      "<!-- a comment is no word --></Area></Data>");
  EXPECT_EQ(noScale.scale, 1);
  EXPECT_EQ(noScale.words.size(), 1u);

  const PageLayout noArea = Read("<Data><Bl_bz>1</Bl_bz></Data>");
  EXPECT_FALSE(noArea.hasArea);
  EXPECT_TRUE(noArea.words.empty());

  const PageLayout emptyArea = Read("<Data><Bl_bz>1</Bl_bz><Area Left='0' Top='0'/></Data>");
  EXPECT_TRUE(emptyArea.hasArea);
  EXPECT_TRUE(emptyArea.words.empty());

  // A default document, which has no root at all, reads as having no Area rather than failing.
  EXPECT_FALSE(ReadLayout(LayoutDocument()).hasArea);
}

TEST(ReadLayout, UnusableValuesRaiseAConversionErrorNamingThem) {
  const std::string word = "<Word RegionId='0' Left='1' Top='2' Bottom='3' Text='a'/>";
  struct Case {
    std::string xml;
    std::string message;
  };
  // A scale of 0 is refused just like non-numeric text or a number with a trailing unit. A
  // fractional or oversized integer is reported with its attribute and value, and a missing one is
  // reported as missing.
  const std::vector<Case> cases = {
      {"<Data><Bl_bz>abc</Bl_bz></Data>", "OCR文档数据无效!Bl_bz text=\"abc\""},
      {"<Data><Bl_bz></Bl_bz></Data>", "OCR文档数据无效!Bl_bz text=\"\""},
      {"<Data><Bl_bz>0</Bl_bz></Data>", "OCR文档数据无效!Bl_bz text=\"0\""},
      {"<Data><Bl_bz>1x</Bl_bz></Data>", "OCR文档数据无效!Bl_bz text=\"1x\""},
      {"<Data><Area Left='0' Top='0'><Word Left='1' Top='2' Bottom='3' Text='a'/></Area></Data>",
       "OCR文档数据无效!Word RegionId missing"},
      {"<Data><Area Left='0' Top='0'><Word RegionId='0' Left='1.5' Top='2' Bottom='3' "
       "Text='a'/></Area></Data>",
       "OCR文档数据无效!Word Left=\"1.5\""},
      {"<Data><Area Left='0' Top='0'><Word RegionId='0' Left='1' Top='9999999999' Bottom='3' "
       "Text='a'/></Area></Data>",
       "OCR文档数据无效!Word Top=\"9999999999\""},
      {"<Data><Area Left='0' Top='0'><Word RegionId='0' Left='1' Top='2' Text='a'/></Area></Data>",
       "OCR文档数据无效!Word Bottom missing"},
      {"<Data><Area Left='0' Top='0'><Word RegionId='0' Left='1' Top='2' Bottom='3'/></Area></Data>",
       "OCR文档数据无效!Word Text missing"},
      {"<Data><Area Top='0'>" + word + "</Area></Data>", "OCR文档数据无效!Area Left missing"},
  };
  for (const Case& c : cases) {
    // Loading succeeds for every case and only ReadLayout must throw, so these cases test values,
    // not XML syntax.
    const LayoutDocument document = FromText(c.xml);
    try {
      (void)ReadLayout(document);
      ADD_FAILURE() << "no error for " << c.xml;
    } catch (const Error& error) {
      EXPECT_EQ(error.Message(), c.message) << c.xml;
    }
  }
}

TEST(ReadLayout, AcceptsSignsAndBlanksAroundIntegers) {
  // A leading + or - and blanks on either side are accepted on integers and on the Bl_bz scale. An
  // empty Text gives an empty word.
  const PageLayout layout = Read(
      "<Data><Bl_bz> 2 </Bl_bz><Area Left=' 0 ' Top='+0'>"
      "<Word RegionId='-1' Left='+5' Top=' 6' Bottom='7 ' Text=''/></Area></Data>");
  EXPECT_EQ(layout.scale, 2);
  ASSERT_EQ(layout.words.size(), 1u);
  EXPECT_EQ(layout.words[0].regionId, -1);
  EXPECT_EQ(layout.words[0].left, 5);
  EXPECT_EQ(layout.words[0].text, "");
}

}  // namespace
}  // namespace pixdoc::ocr
