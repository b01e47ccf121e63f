// Bad arguments and bad input: a message, a non-zero exit, nothing on stdout.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/jbig2/test_pages.h"

namespace pixdoc::jbig2::test {
namespace {

TEST(CommandLine, RefusesBadArgumentsAndInput) {
  pixdoc::testing::ScratchFolder dir;
  Bitmap page(16, 16);
  page.Set(3, 3);
  const std::string good = (dir / "good.bmp").string();
  WriteBmp(page, good);
  std::ofstream(dir / "text.bmp") << "this is not an image\n";
  std::ofstream(dir / "empty.png");
  const std::string missing = (dir / "missing.bmp").string();

  // Covers a missing input, a missing threshold value, thresholds outside 0.4-0.9 or not wholly
  // numeric, an unknown option, two inputs, unreadable, empty or absent files, and a folder.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-s"},
      {"-t", "0.85"},
      {"-t"},
      {good, "-t"},
      {"-t", "0.3", good},
      {"-t", "0.95", good},
      {"-t", "1", good},
      {"-t", "-0.5", good},
      {"-t", "abc", good},
      {"-t", "0.8x", good},
      {"-t", "nan", good},
      {"-t", "", good},
      {"-x", good},
      {good, good},
      {missing},
      {"-s", (dir / "text.bmp").string()},
      {(dir / "empty.png").string()},
      {(dir / "").string()},  // a folder
      {""},
      {"--", good, good},
      {"--", "-s"},  // after "--" even "-s" is a file name
  };
  for (const auto& args : cases) {
    std::string shown;
    // Each argument is bracketed so empty strings show in the failure message.
    for (const auto& a : args) shown += "[" + a + "]";
    const RunResult r = RunEncoder(args);
    EXPECT_NE(r.status, 0) << shown;
    EXPECT_TRUE(r.out.empty()) << shown;
    EXPECT_FALSE(r.err.empty()) << shown;
  }
}

// 0.4 and 0.9 are accepted, along with a trailing-zero spelling of 0.9 and a value just inside the
// range. Options may come before or after the file.
TEST(CommandLine, AcceptsTheEndsOfTheThresholdRangeAndAnyArgumentOrder) {
  pixdoc::testing::ScratchFolder dir;
  Bitmap page(16, 16);
  page.Set(3, 3);
  const std::string good = (dir / "good.bmp").string();
  WriteBmp(page, good);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-s", "-t", "0.4", good},
           {"-t", "0.9", "-s", good},
           {good, "-s", "-t", "0.900000000000000"},
           {"-t", "0.4005", good},
           {"-s", "--", good},
           {good}}) {
    const RunResult r = RunEncoder(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // At least 13 bytes are required before the first 8 are compared with the file header.
    ASSERT_GE(r.out.size(), 13u);
    EXPECT_EQ(r.out.substr(0, 8), std::string("\x97JB2\r\n\x1A\n", 8));
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
}

}  // namespace
}  // namespace pixdoc::jbig2::test
