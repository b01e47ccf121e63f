/*
 * Checks MatchesMaskList, which accepts a file name when a mask in the list matches it. In these
 * cases only whole masks of the form "*.ext" match, comparing the extension of the last path
 * component without regard to case. "*" takes names without an extension and "*.*" takes any name.
 * Separators include comma, semicolon, blank, full-width punctuation and control bytes, and quoted
 * items may hold separators and doubled quotes.
 */
#include "src/util/mask_list.h"

#include <gtest/gtest.h>

namespace pixdoc {
namespace {

struct MaskCase {
  const char* name;
  const char* masks;
  bool accepted;
};

TEST(MatchesMaskList, ComparesWholeMasksWithTheExtension) {
  // Patterns such as "a*.jpg", "?.jpg" or "*.jp?" match nothing. ".jpg" has the extension "jpg",
  // so "*.jpg" takes it, and "README" has no extension, so only "*" or "*.*" takes it.
  const MaskCase cases[] = {
      {"A.JPG", "*.jpg,*.tif", true},
      {"b.tif", "*.jpg,*.tif", true},
      {"c.jpeg", "*.jpg,*.tif", false},
      {"d.tiff", "*.jpg,*.tif", false},
      {"e.tif.bak", "*.jpg,*.tif", false},
      {"a.jpg", "jpg", false},
      {"a.jpg", "*.jp?", false},
      {"a.jpg", "a*.jpg", false},
      {"a.jpg", "a.jpg", false},
      {"a.jpg", "?.jpg", false},
      {"README", "*", true},
      {"a.jpg", "*", false},
      {"README", "*.*", true},
      {"a.jpg", "*.*", true},
      {"a.jpg", "", false},
      {"README", "", false},
      {".jpg", "*.jpg", true},
      {"/x.jpg/README", "*.jpg", false},  // only the last component counts
      {"/scans/a.Jpg", "*.JPG", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesMaskList(c.name, c.masks), c.accepted) << c.name << " / " << c.masks;
  }
}

TEST(MatchesMaskList, EverySeparatorBehavesLikeAComma) {
  // Each list holds the same two masks with a different separator, including runs of separators,
  // leading and trailing ones, and the control bytes 0x01 and 0x1F.
  const char* lists[] = {
      "*.jpg,*.tif",  "*.jpg；*.tif", "*.jpg;*.tif",    "*.jpg *.tif",  "*.JPG，*.TIF",
      "*.jpg\t*.tif", "*.jpg\n*.tif", "*.jpg ,, *.tif", " *.jpg,*.tif,", "\x01*.jpg\x1f*.tif",
  };
  for (const char* list : lists) {
    EXPECT_TRUE(MatchesMaskList("b.tif", list)) << list;
    EXPECT_TRUE(MatchesMaskList("a.jpg", list)) << list;
    EXPECT_FALSE(MatchesMaskList("c.png", list)) << list;
  }
}

TEST(MatchesMaskList, QuotedItemsHoldSeparatorsAndDoubledQuotes) {
  EXPECT_TRUE(MatchesMaskList("a.my ext", "\"*.my ext\",*.tif"));
  EXPECT_FALSE(MatchesMaskList("a.my", "\"*.my ext\""));
  EXPECT_TRUE(MatchesMaskList("x.a\"b", "*.png,\"*.a\"\"b\""));
  EXPECT_TRUE(MatchesMaskList("x.a,b", "\"*.a,b\""));
  // An unclosed quote runs to the end of the list.
  EXPECT_TRUE(MatchesMaskList("x.tif", "\"*.tif"));
}

}  // namespace
}  // namespace pixdoc
