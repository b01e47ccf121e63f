#include "src/util/legacy_names.h"

#include <gtest/gtest.h>

#include <string>

#include "src/util/log_text.h"

namespace pixdoc {
namespace {

// A name is text as it is when it is UTF-8, read as GB18030 (of which GBK is
// a part) when it is that, and else shown with its stray bytes escaped; the
// result is always UTF-8.
TEST(NameAsText, ReadsUtf8ThenGb18030ThenEscapesTheBytes) {
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"ASCII", "a.tif", "a.tif"},
      {"UTF-8", "卷一/第1页.tif", "卷一/第1页.tif"},
      {"GBK", "\xBE\xED\xD2\xBB.tif", "卷一.tif"},
      {"GB18030 four bytes", "\x81\x30\x81\x30.tif", "\xC2\x80.tif"},
      {"a lead byte at the end", "a\xD6", "a\\xD6"},
      {"a byte no encoding has", "c\xFF.tif", "c\\xFF.tif"},
      {"GBK beside a byte no encoding has", "\xD6\xD0\xFF", "\\xD6\\xD0\\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = NameAsText(c.bytes);
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(IsUtf8(text));
  }
}

}  // namespace
}  // namespace pixdoc
