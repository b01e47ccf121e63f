/*
 * Tests FindChildByName, which searches below a start node for an element whose name matches the
 * wanted one regardless of letter case or blanks around the wanted name. Descendants are searched
 * depth-first in document order and the first match wins. An empty node comes back when nothing
 * matches or the start node is itself empty, and a million nesting levels are searched without
 * trouble.
 */
#include "src/ocr/layout/find_child.h"

#include <gtest/gtest.h>

#include <string>

namespace pixdoc::ocr {
namespace {

pugi::xml_document Parse(const char* xml) {
  pugi::xml_document document;
  // A parse failure is only reported through EXPECT_TRUE, so the test continues with whatever was
  // loaded.
  EXPECT_TRUE(document.load_string(xml));
  return document;
}

TEST(FindChildByName, IgnoresLetterCaseAndSurroundingBlanksOfTheWantedName) {
  const auto document = Parse("<Data><BL_BZ>2</BL_BZ><area/></Data>");
  const pugi::xml_node data = document.document_element();
  EXPECT_STREQ(FindChildByName(data, "Bl_bz").name(), "BL_BZ");
  EXPECT_STREQ(FindChildByName(data, " AREA\t").name(), "area");
  EXPECT_FALSE(FindChildByName(data, "Word"));
}

TEST(FindChildByName, FindsANestedElementDepthFirstInDocumentOrder) {
  // The Area inside Outer comes before the later direct child: depth-first,
  // pre-order, first match wins.
  const auto document = Parse(
      "<Data><Outer><Inner><Area id='deep'/></Inner></Outer><Area id='direct'/></Data>");
  const pugi::xml_node found = FindChildByName(document.document_element(), "area");
  EXPECT_STREQ(found.attribute("id").value(), "deep");
}

TEST(FindChildByName, NeverLeavesTheStartNode) {
  const auto document = Parse("<Data><Bl_bz/></Data>");
  // The start node is Bl_bz itself, which has no children, so the start node's own name is never
  // matched.
  EXPECT_FALSE(FindChildByName(document.document_element().first_child(), "Bl_bz"));
  EXPECT_FALSE(FindChildByName(pugi::xml_node(), "Bl_bz"));
}

TEST(FindChildByName, SearchesAMillionLevelsWithoutExhaustingTheStack) {
  constexpr int kDepth = 1'000'000;
  std::string xml = "<Data>";
  for (int i = 0; i < kDepth; ++i) xml += "<a>";
  xml += "<Area/>";
  for (int i = 0; i < kDepth; ++i) xml += "</a>";
  xml += "</Data>";
  pugi::xml_document document;
  ASSERT_TRUE(document.load_buffer(xml.data(), xml.size()));
  EXPECT_TRUE(FindChildByName(document.document_element(), "AREA"));
  EXPECT_FALSE(FindChildByName(document.document_element(), "Bl_bz"));
}

}  // namespace
}  // namespace pixdoc::ocr
