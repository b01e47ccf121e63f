/*
 * Checks the file-name order of NameComesBefore and SortNames. Letters compare upper-cased, so
 * they sort before '_'. A prefix comes before its longer form, and names equal but for case fall
 * back to byte order. Non-ASCII text compares by UTF-16 code unit, and broken UTF-8 sorts after
 * every character. Each parameterised case asserts the order in one direction and its absence in
 * the other; further tests sort a sample volume and check equal names.
 */
#include "src/util/name_order.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace pixdoc {
namespace {

struct OrderCase {
  const char* what;
  std::string first;
  std::string second;
};

// Lets gtest name a failing case by its description rather than dumping the raw bytes of its
// names.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.what; }

class NameOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(NameOrder, FirstComesBeforeSecondAndNotTheOtherWayRound) {
  const OrderCase& c = GetParam();
  EXPECT_TRUE(NameComesBefore(c.first, c.second)) << c.what;
  // Checking the reverse direction too catches a comparator that answers true both ways, which a
  // strict order must not do.
  EXPECT_FALSE(NameComesBefore(c.second, c.first)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameOrder,
    ::testing::Values(
        OrderCase{"numbered pages", "0009.tif", "0010.tif"},
        OrderCase{"letter case ignored", "a2.tif", "B1.tif"},
        OrderCase{"letter case ignored, other way", "A2.tif", "b1.tif"},
        OrderCase{"a prefix first", "scan", "scan 2"},
        // Upper-casing, not lower-casing: letters come before '_' (0x5F).
        OrderCase{"letters before underscore", "Page.tif", "_cover.tif"},
        OrderCase{"the last letter upper-cased too", "zebra.tif", "_cover.tif"},
        OrderCase{"blank before digits", "a b.tif", "a1.tif"},
        OrderCase{"same name in two cases: by bytes", "A.tif", "a.tif"},
        OrderCase{"accented letters after the plain ones", "Zebra.tif", "\xC3\xA9t\xC3\xA9.tif"},
        OrderCase{"accented letter case ignored", "\xC3\xA9t\xC3\xA9 1.tif",
                  "\xC3\x89T\xC3\x89 2.tif"},
        OrderCase{"Cyrillic case ignored", "\xD0\xB0 1.tif", "\xD0\x90 2.tif"},
        // UTF-16 order: a character beyond the basic plane (a surrogate pair)
        // comes before U+E000..U+FFFF, unlike in code point order.
        OrderCase{"surrogate pairs before the private use area", "\xF0\x9F\x93\x84.tif",
                  "\xEF\xBC\xA1.tif"},
        OrderCase{"Chinese by code unit", "\xE4\xB8\x80.tif", "\xE4\xBA\x8C.tif"},
        OrderCase{"broken UTF-8 after every character", "\xF0\x9F\x93\x84", "\xFF"}),
    [](const ::testing::TestParamInfo<OrderCase>& param) {
      std::string name;
      // gtest parameter names may hold only letters, digits and '_', so every other character
      // becomes '_': "letter case ignored, other way" gives "letter_case_ignored__other_way".
      for (const char c : std::string(param.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(NameOrderSort, AVolumeOfScansComesOutInPageOrder) {
  std::vector<std::string> names{"0006.tif", "Index.txt", "0004.tif", "b_folder",
                                 "0008.TIF", "a.tif",     "0001.tif", "B"};
  SortNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"0001.tif", "0004.tif", "0006.tif", "0008.TIF",
                                             "a.tif", "B", "b_folder", "Index.txt"}));
}

TEST(NameOrderSort, EqualNamesAreNotBeforeEachOther) {
  // Equal names, even empty ones, are never before each other, while the empty name precedes any
  // other as a prefix.
  EXPECT_FALSE(NameComesBefore("a.tif", "a.tif"));
  EXPECT_FALSE(NameComesBefore("", ""));
  EXPECT_TRUE(NameComesBefore("", "a"));
}

}  // namespace
}  // namespace pixdoc
