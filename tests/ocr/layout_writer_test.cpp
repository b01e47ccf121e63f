/*
 * Tests WriteLayout, which fills a LayoutDocument from one page's recognition and returns the page
 * text, and RoundHalfEven, which it uses to bring word rectangles back to source pixels. Each test
 * reads the built XML back through pugixml: a Data root holding a Bl_bz element with the scale,
 * then one Area holding a Word per recognised word, with attributes checked in the order they are
 * written. A second write replaces the first, and input that cannot be written must throw Error
 * and leave the earlier document as it was.
 */
#include "src/ocr/layout/layout_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "src/util/error.h"
#include "src/util/round_half_even.h"

namespace pixdoc::ocr {
namespace {

// Lists the attribute names in document order, each followed by a space, so one string comparison
// checks both which attributes exist and their order.
std::string AttributeNames(pugi::xml_node element) {
  std::string names;
  for (pugi::xml_attribute a : element.attributes()) names += std::string(a.name()) + " ";
  return names;
}

TEST(WriteLayout, BuildsDataWithBlBzAreaAndWordsInTheWritersOrder) {
  LayoutDocument document;
  const std::string text = WriteLayout(
      document, {.scale = 1,
                 .box = {0, 0, 800, 600},
                 .imageWidth = 800,
                 .imageHeight = 600,
                 .textReported = true,
                 .words = {{.lineId = 0, .regionId = 0, .text = "Hello", .rect = {10, 20, 50, 40}},
                           {.lineId = 0, .regionId = 0, .text = "world", .rect = {60, 20, 99, 40}},
                           {.lineId = 1, .regionId = 1, .text = "中文", .rect = {10, 50, 70, 80}}}});
  // The expected text shows how words are joined: a space goes before each word of a line, the
  // page's first word included, and a line change puts "\r\n" in place of that space.
  EXPECT_EQ(text, " Hello world\r\n中文");

  const std::string xml = document.XmlText();
  // rfind with a start position of 0 can only match at 0, so this is a starts-with test: the
  // declaration must open the text.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << xml;

  const pugi::xml_node data = document.Root();
  EXPECT_STREQ(data.name(), "Data");
  const pugi::xml_node scale = data.first_child();
  EXPECT_STREQ(scale.name(), "Bl_bz");
  EXPECT_STREQ(scale.text().get(), "1");
  EXPECT_EQ(AttributeNames(scale), "Left Top Width Height ");
  EXPECT_STREQ(scale.attribute("Width").value(), "800");
  const pugi::xml_node area = scale.next_sibling();
  EXPECT_STREQ(area.name(), "Area");
  EXPECT_FALSE(area.next_sibling());
  EXPECT_EQ(AttributeNames(area), "Left Top Width Height Text ");
  // The Area's Text attribute holds exactly the string WriteLayout returned.
  EXPECT_STREQ(area.attribute("Text").value(), text.c_str());

  std::vector<std::string> words;
  for (pugi::xml_node word : area.children()) {
    EXPECT_STREQ(word.name(), "Word");
    EXPECT_EQ(AttributeNames(word), "LineId RegionId Left Top Right Bottom Text ");
    words.push_back(std::string(word.attribute("Text").value()) + "@" +
                    word.attribute("RegionId").value());
  }
  EXPECT_EQ(words, (std::vector<std::string>{"Hello@0", "world@0", "中文@1"}));
  // Scale 1, no content box: the rectangle is written unchanged.
  const pugi::xml_node first = area.first_child();
  EXPECT_EQ(first.attribute("Left").as_int(), 10);
  EXPECT_EQ(first.attribute("Top").as_int(), 20);
  EXPECT_EQ(first.attribute("Right").as_int(), 50);
  EXPECT_EQ(first.attribute("Bottom").as_int(), 40);
}

TEST(WriteLayout, BringsCoordinatesBackToSourcePixelsRoundingHalvesToEven) {
  struct Case {
    double scale;
    ContentBox box;
    PixelRect rect;
    PixelRect written;
  };
  // The second case traced: left 10 / 0.5 + 100 = 120, top 20 / 0.5 + 200 = 240, right 30 / 0.5 +
  // 100 = 160, bottom 25 / 0.5 + 200 = 250; only the box's left and top enter these results.
  const std::vector<Case> cases = {
      // 5 / 2 = 2.5 -> 2, 7 / 2 = 3.5 -> 4; right = (9 - 5) / 2 + 2.5 = 4.5 -> 4,
      // bottom = (12 - 7) / 2 + 3.5 = 6.
      {0.5 * 4, {0, 0, 0, 0}, {5, 7, 9, 12}, {2, 4, 4, 6}},
      // Scale 0.5 doubles; the content box shifts.
      {0.5, {100, 200, 400, 300}, {10, 20, 30, 25}, {120, 240, 160, 250}},
      // A scale with no short decimal form: 1/3 triples.
      {1.0 / 3, {0, 0, 0, 0}, {1, 2, 3, 4}, {3, 6, 9, 12}},
  };
  for (const Case& c : cases) {
    LayoutDocument document;
    (void)WriteLayout(document, {.scale = c.scale,
                                 .box = c.box,
                                 .textReported = true,
                                 .words = {{.regionId = 0, .text = "x", .rect = c.rect}}});
    const pugi::xml_node word = document.Root().child("Area").child("Word");
    EXPECT_EQ(word.attribute("Left").as_int(), c.written.left) << c.scale;
    EXPECT_EQ(word.attribute("Top").as_int(), c.written.top) << c.scale;
    EXPECT_EQ(word.attribute("Right").as_int(), c.written.right) << c.scale;
    EXPECT_EQ(word.attribute("Bottom").as_int(), c.written.bottom) << c.scale;
    // The scale text must parse back to exactly the scale, so 1/3 needs all its digits written,
    // not a short decimal.
    EXPECT_EQ(std::stod(document.Root().child("Bl_bz").text().get()), c.scale);
  }
}

TEST(RoundHalfEven, TakesTheEvenNeighbourOfAHalf) {
  // 2.4999 and 2.5001 show that only exact halves go to the even side; the last case, one below
  // the int maximum, must round down to 2147483646 rather than up.
  const std::vector<std::pair<double, int>> cases = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
      {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {7, 7}, {2147483646.5, 2147483646}};
  for (const auto& [value, rounded] : cases) EXPECT_EQ(RoundHalfEven(value), rounded) << value;
}

TEST(WriteLayout, NothingRecognisedGivesAnEmptyAreaAndEmptyText) {
  // The recogniser reported no text: even words it listed are not written.
  LayoutDocument document;
  const std::string text =
      WriteLayout(document, {.box = {0, 0, 300, 400},
                             .imageWidth = 300,
                             .imageHeight = 400,
                             .textReported = false,
                             .words = {{.regionId = 0, .text = "ghost", .rect = {1, 2, 3, 4}}}});
  EXPECT_EQ(text, "");
  const pugi::xml_node area = document.Root().child("Area");
  // Bl_bz and an empty Text attribute are still written when nothing is reported.
  EXPECT_TRUE(document.Root().child("Bl_bz"));
  EXPECT_FALSE(area.first_child());
  ASSERT_TRUE(area.attribute("Text"));
  EXPECT_STREQ(area.attribute("Text").value(), "");
}

TEST(WriteLayout, ReplacesTheWholeDocumentAndKeepsItWhenTheInputIsUnusable) {
  LayoutDocument document;
  (void)WriteLayout(document, {.textReported = true, .words = {{.text = "one"}}});
  (void)WriteLayout(document, {.textReported = true, .words = {{.text = "two"}}});
  EXPECT_STREQ(document.Root().child("Area").child("Word").attribute("Text").value(), "two");
  EXPECT_FALSE(document.Root().child("Area").child("Word").next_sibling());
  const std::string before = document.XmlText();

  // The first three have no words, so the scale itself is rejected; for 1e-300 the word's left
  // becomes 5 / 1e-300 = 5e300, far beyond int, so its coordinates cannot be written.
  const std::vector<PageRecognition> unusable = {
      {.scale = 0},
      {.scale = -1},
      {.scale = std::numeric_limits<double>::quiet_NaN()},
      {.scale = 1e-300, .textReported = true, .words = {{.text = "far", .rect = {5, 5, 6, 6}}}},
  };
  for (const PageRecognition& page : unusable) {
    EXPECT_THROW((void)WriteLayout(document, page), Error) << page.scale;
    // The whole XML text is compared, so a throw must leave no partial write behind.
    EXPECT_EQ(document.XmlText(), before);
  }
}

}  // namespace
}  // namespace pixdoc::ocr
